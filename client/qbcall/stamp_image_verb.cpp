/*
 * Parses the stamp-image verb's PDF, picture and options into a Request and sends them as the
 * twelve fields of the picture stamp command. ParseRequest reads the options after the two paths
 * as flags or name-value pairs, checks each value and stops at the first problem. The positional
 * paths are made absolute, the failure page comes from the page range, and RunNumberedCall
 * performs the call and yields the exit code.
 */
#include "stamp_image_verb.h"

#include "protocol/commands.h"
#include "run_call.h"
#include "verb_values.h"

#include <cstdio>

namespace qbcall {

namespace {

// These are the defaults used when an option is absent. A layout of 0 means none was given, which
// ParseRequest rejects.
struct Request : PageRange {
    long layout = 0;
    long keyMode = 1;
    long key = 0;
    std::string opacity = "100";
    int selection = 0;
    bool behind = false, blankPages = false;
    std::string tag = kDefaultPictureTag;
};

int Usage(const std::string& text) {
    std::fprintf(stderr, "qbcall: %s\n", text.c_str());
    return kExitUsage;
}

// The options after PDF and PICTURE; an empty text when they parse, else the problem.
std::string ParseRequest(const std::vector<std::string>& a, Request* r) {
    // The loop starts at 2, past PDF and PICTURE.
    for (std::size_t i = 2; i < a.size(); ++i) {
        const std::string& name = a[i];
        if (name == "--behind" || name == "--blank-pages") {
            (name == "--behind" ? r->behind : r->blankPages) = true;
            continue;
        }
        // Every name other than the two flags needs a following value. An unknown name also
        // consumes its value before it is rejected at the end of the loop body.
        if (i + 1 >= a.size())
            return name + " takes a value or is unknown";
        const std::string& value = a[++i];
        double percent = 0;
        // For example, "--pages 3-5" is written into r by ParsePageRange here, and the remaining
        // checks do not match that name.
        if (name == "--layout" && !ParsePictureLayout(value, &r->layout))
            return "--layout is 1 to 11 or a layout name (qbcall stamp-image --help)";
        if (name == "--key" && !ParsePictureKey(value, &r->keyMode, &r->key))
            return "--key is none, top-left, top-right, bottom-left, bottom-right or 0xBBGGRR";
        if (name == "--opacity" && !ParseOpacity(value, &percent))
            return "--opacity is a percentage from 0 to 100";
        if (name == "--pages" && !ParsePageRange(value, r))
            return "--pages is FIRST-LAST, FIRST- or PAGE, counted from 1";
        if (name == "--select" && !ParseSelection(value, &r->selection))
            return "--select is odd, even or all";
        if (name == "--tag" && value.empty())
            return "--tag needs a name";
        // Only opacity and tag are stored here, because the parse calls above already wrote
        // layout, key, range and selection into r. The parsed opacity number serves only as a
        // check, and the raw text is what gets sent.
        if (name == "--opacity")
            r->opacity = value;
        else if (name == "--tag")
            r->tag = value;
        else if (name != "--layout" && name != "--key" && name != "--pages" && name != "--select")
            return "unknown option " + name;
    }
    // Returns an empty text on success.
    return r->layout == 0 ? "--layout is needed" : "";
}

} // namespace

// Returns false, with *exitCode untouched, for any other command.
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
    // The copy keeps every other option, such as json or progress, and changes only page and args.
    Options call = options;
    call.page = PageAskedFor(r);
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
