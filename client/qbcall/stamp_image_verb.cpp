#include "stamp_image_verb.h"

#include "protocol/commands.h"
#include "run_call.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qbcall {

namespace {

// The layouts by name, layout 1 first (the help text lists them).
constexpr const char* kPictureLayouts[11] = {
    "tile",         "stretch",     "centre",     "top-left",     "top-right",    "bottom-left",
    "bottom-right", "middle-left", "middle-top", "middle-right", "middle-bottom"};

constexpr const char* kDefaultTag = "Korv_Picture";
// Colour key modes 2 .. 5 by the corner whose colour turns transparent.
constexpr const char* kKeyCorners[] = {"top-left", "top-right", "bottom-left", "bottom-right"};

struct Request {
    long layout = 0;
    long keyMode = 1;
    long key = 0;
    std::string opacity = "100";
    long first = 0, last = -1; // 0-based for the command
    int selection = 0;
    bool behind = false, blankPages = false;
    std::string tag = kDefaultTag;
};

bool WholeNumber(const std::string& text, long* value, int base = 10) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, base);
    return errno == 0 && *end == '\0' && *value >= INT_MIN && *value <= INT_MAX;
}

bool ParseLayout(const std::string& text, long* layout) {
    for (long i = 0; i < 11; ++i)
        if (text == kPictureLayouts[i])
            return *layout = i + 1, true;
    return WholeNumber(text, layout) && *layout >= 1 && *layout <= 11;
}

bool ParseKey(const std::string& text, Request* r) {
    if (text == "none")
        return r->keyMode = 1, true;
    for (long i = 0; i < 4; ++i)
        if (text == kKeyCorners[i])
            return r->keyMode = i + 2, true;
    if (text.size() != 8 || text.compare(0, 2, "0x") != 0)
        return false;
    r->keyMode = 6;
    return WholeNumber(text.substr(2), &r->key, 16);
}

bool ParseOpacity(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && value >= 0 && value <= 100;
}

// FIRST-LAST, FIRST- (to the end) or one page, counted from 1.
bool ParsePages(const std::string& text, Request* r) {
    std::size_t dash = text.find('-');
    long first = 0, last = 0;
    if (!WholeNumber(text.substr(0, dash), &first) || first < 1)
        return false;
    if (dash == std::string::npos)
        last = first;
    else if (dash + 1 == text.size())
        last = 0;
    else if (!WholeNumber(text.substr(dash + 1), &last) || last < 1)
        return false;
    r->first = first - 1;
    r->last = last - 1; // 0 (to the end) becomes -1
    return true;
}

bool ParseSelect(const std::string& text, int* selection) {
    if (text == "odd")
        return *selection = 1, true;
    if (text == "even")
        return *selection = 2, true;
    return text == "all" ? (*selection = 0, true) : false;
}

int Usage(const std::string& text) {
    std::fprintf(stderr, "qbcall: %s\n", text.c_str());
    return kExitUsage;
}

// The options after PDF and PICTURE; an empty text when they parse, else the problem.
std::string ParseRequest(const std::vector<std::string>& a, Request* r) {
    for (std::size_t i = 2; i < a.size(); ++i) {
        const std::string& name = a[i];
        if (name == "--behind" || name == "--blank-pages") {
            (name == "--behind" ? r->behind : r->blankPages) = true;
            continue;
        }
        if (i + 1 >= a.size())
            return name + " takes a value or is unknown";
        const std::string& value = a[++i];
        if (name == "--layout" && !ParseLayout(value, &r->layout))
            return "--layout is 1 to 11 or a layout name (qbcall stamp-image --help)";
        if (name == "--key" && !ParseKey(value, r))
            return "--key is none, top-left, top-right, bottom-left, bottom-right or 0xBBGGRR";
        if (name == "--opacity" && !ParseOpacity(value))
            return "--opacity is a percentage from 0 to 100";
        if (name == "--pages" && !ParsePages(value, r))
            return "--pages is FIRST-LAST, FIRST- or PAGE, counted from 1";
        if (name == "--select" && !ParseSelect(value, &r->selection))
            return "--select is odd, even or all";
        if (name == "--tag" && value.empty())
            return "--tag needs a name";
        if (name == "--opacity")
            r->opacity = value;
        else if (name == "--tag")
            r->tag = value;
        else if (name != "--layout" && name != "--key" && name != "--pages" && name != "--select")
            return "unknown option " + name;
    }
    return r->layout == 0 ? "--layout is needed" : "";
}

} // namespace

bool RunStampImageVerb(const Options& options, int* exitCode) {
    if (options.command != "stamp-image")
        return false;
    const auto& a = options.args;
    Request r;
    if (a.size() < 2) {
        *exitCode = Usage("usage: qbcall stamp-image PDF PICTURE.bmp --layout N [OPTION...]");
        return true;
    }
    if (std::string problem = ParseRequest(a, &r); !problem.empty()) {
        *exitCode = Usage(problem);
        return true;
    }
    Options call = options;
    call.page = r.last >= 0 ? r.last + 1 : r.first + 1;
    call.args = {AbsolutePath(a[0]),
                 std::to_string(r.keyMode),
                 std::to_string(r.key),
                 std::to_string(r.layout),
                 r.opacity,
                 AbsolutePath(a[1]),
                 r.tag,
                 std::to_string(r.first),
                 std::to_string(r.last),
                 std::to_string(r.selection),
                 r.blankPages ? "1" : "0",
                 r.behind ? "1" : "0"};
    *exitCode = RunNumberedCall(call, +qbprotocol::Command::StampImage);
    return true;
}

} // namespace qbcall
