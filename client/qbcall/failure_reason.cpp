/*
 * Works out a reason for a failed call that people can read. FailureReason tries, in order, the
 * plug-in's own text, a busy viewer, a bad input file, an out-of-range page and a missing font,
 * and returns the first that applies. FailureLine turns that reason into the final stderr line.
 * ViewerWasBusy and AskPageCount each open a new channel to ask the host, so they add nothing when
 * connecting fails.
 */
#include "failure_reason.h"

#include "client/call_channel.h"
#include "client/call_request.h"
#include "client/path_fields.h"
#include "client/reply_decode.h"
#include "platform/runtime_dir.h"
#include "protocol/call_area.h"
#include "protocol/commands.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace qbcall {
namespace {

enum class Kind { Any, Pdf, Image };

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string& text, const char* tail) {
    std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// What a path field must hold: the image of an import, else what its name says.
Kind ExpectedKind(int command, std::size_t index, const std::string& path) {
    // Lower-casing makes the extension test ignore case: "SCAN.TIFF" is an image, while
    // "notes.txt" is Any and gets only the existence, folder and empty checks.
    std::string name = Lower(path);
    // The first path of an image import is an image whatever its name.
    if ((command == +qbprotocol::Command::ImageToPdf && index == 0) || EndsWith(name, ".tif") ||
        EndsWith(name, ".tiff") || EndsWith(name, ".jpg") || EndsWith(name, ".jpeg"))
        return Kind::Image;
    return EndsWith(name, ".pdf") ? Kind::Pdf : Kind::Any;
}

std::string FirstBytes(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), std::streamsize(count));
    // Trims to what was read, so a short or unreadable file gives fewer bytes, possibly none.
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

// A PDF may have a little junk before its header; readers look within the first kilobyte.
bool LooksLikePdf(const std::string& head) {
    // Searches the whole head, not just its start.
    return head.find("%PDF-") != std::string::npos;
}

bool LooksLikeImage(const std::string& head) {
    // The length 4 keeps the embedded NUL, where a plain literal would stop; each test matches
    // only at the very start of the head.
    return head.rfind(std::string("II*\0", 4), 0) == 0 ||
           head.rfind(std::string("MM\0*", 4), 0) == 0 || head.rfind("\xFF\xD8\xFF", 0) == 0;
}

std::string FileProblem(const std::string& path, Kind kind) {
    struct stat st {};
    // An empty result means no problem was found.
    if (stat(path.c_str(), &st) != 0)
        return path + ": no such file";
    if (S_ISDIR(st.st_mode))
        return path + " is a folder, not a file";
    if (st.st_size == 0)
        return path + " is empty";
    std::string head = FirstBytes(path, 1024);
    if (kind == Kind::Pdf && !LooksLikePdf(head))
        return path + " is not a PDF (it does not start like one)";
    if (kind == Kind::Image && !LooksLikeImage(head))
        return path + " is not a TIFF or JPEG image (it does not start like one)";
    return {};
}

// The composite job fails without a text when a font of an enabled step is missing: page
// numbers (fields 11 and 18), headers and footers (29 and 38), the text stamp's own font.
std::string CompositeFontText(const std::vector<std::string>& args) {
    auto field = [&](std::size_t number) {
        // Field numbers count from 1 here, and a field past the end reads as empty.
        return number <= args.size() ? args[number - 1] : std::string();
    };
    std::vector<std::string> names;
    // Keeps each name once: with both page-number fonts left at Helvetica, the text names it once.
    auto add = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    // Page numbers count as on only for "1"; the header and footer step counts as on for any
    // non-empty value other than "0".
    if (field(3) == "1")
        add(field(11)), add(field(18));
    if (!field(23).empty() && field(23) != "0")
        add(field(29)), add(field(38));
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "no font named \"" : " or \"") + name + "\"";
    if (!text.empty())
        text += " is installed (qbcall fonts lists the names)";
    // When field 48 is on, the text stamp's default font is added, joined with "; or " after any
    // named fonts.
    if (field(48) == "1")
        text += std::string(text.empty() ? "" : "; or ") +
                "the default stamp font (Arial, or MSGothic on a Japanese host) is not installed";
    return text;
}

} // namespace

std::string NoHostText() {
    std::string dir = qb::RuntimeDirCandidate();
    return "no host is running in the runtime dir " + dir + "; start one with `qbhost --plugins " +
           "build/plugins --runtime-dir " + dir + " &` or pass the host's --runtime-dir";
}

std::string InputFileProblem(int command, const std::vector<std::string>& args) {
    for (const qbclient::PathField& field : qbclient::PathFields(command, args)) {
        const std::string& path = args[field.index];
        // Output paths and empty fields are skipped, and the first file problem found is returned.
        if (field.use == qbclient::PathUse::Write || path.empty())
            continue;
        std::string problem = FileProblem(path, ExpectedKind(command, field.index, path));
        if (!problem.empty())
            return problem;
    }
    return {};
}

bool AskPageCount(const std::string& pdf, int64_t* pages) {
    // Any failed step returns false, so callers treat the page count as unknown.
    const int command = +qbprotocol::Command::PageCount;
    std::vector<std::string> args = {pdf};
    qbclient::CallChannel channel;
    std::string ignored;
    if (!channel.Connect(&ignored))
        return false;
    qbclient::CallOutcome outcome =
        channel.Call(command, args, qbclient::CallAreaSize(command, args, 0));
    qbclient::DecodedReply reply;
    if (outcome.status != qbclient::CallOutcome::Status::Ok ||
        !qbclient::DecodeReply(command, channel.replyBlock(), channel.replyCapacity(), &reply,
                               &ignored) ||
        reply.fields.empty())
        return false;
    *pages = reply.fields[0].number;
    channel.Finish();
    return true;
}

std::string PageRangeProblem(const std::string& pdf, long page) {
    int64_t pages = 0;
    // An unknown page count gives no reason rather than a guess.
    if (!AskPageCount(pdf, &pages))
        return {};
    // Pages count from 1: page 5 of a 3-page a.pdf gives "page 5 is out of range: a.pdf has 3
    // pages, counted from 1".
    if (page >= 1 && page <= pages)
        return {};
    return "page " + std::to_string(page) + " is out of range: " + pdf + " has " +
           std::to_string(pages) + (pages == 1 ? " page" : " pages") + ", counted from 1";
}

bool ViewerWasBusy() {
    qbclient::CallChannel channel;
    std::string ignored;
    int64_t code = 0;
    // Asks, on a new connection, for the host's last error code.
    return channel.Connect(&ignored) && channel.LastError(&code) &&
           code == qbprotocol::ERR_VIEWER_BUSY;
}

std::string PeopleText(const std::string& pluginText) {
    unsigned long long needed = 0, room = 0;
    // Only the plug-in's reply-size message is rewritten; any other text comes back unchanged.
    if (std::sscanf(pluginText.c_str(),
                    "The reply needs %llu bytes but the call area leaves room for %llu", &needed,
                    &room) != 2)
        return pluginText;
    // The suggested size rounds needed + 38 up to a multiple of 4096: needed 100000 gives 100038
    // and then 102400.
    return "the bitmap (" + std::to_string(needed) + " bytes) is larger than the call area (" +
           std::to_string(room) + " bytes); ask for a smaller WIDTH and HEIGHT, or pass " +
           "--area-size " + std::to_string((needed + 38 + 4095) / 4096 * 4096);
}

std::string FailureReason(int command, const std::vector<std::string>& args,
                          const std::string& pluginText, long page) {
    // A reply block the plug-in did not write still holds the tail of our request: no message.
    bool leftover =
        !pluginText.empty() && std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
            return arg.find(pluginText) != std::string::npos;
        });
    // Real plug-in text takes priority over every check below.
    if (!pluginText.empty() && !leftover)
        return PeopleText(pluginText);
    if (ViewerWasBusy())
        return kViewerBusyText;
    if (std::string problem = InputFileProblem(command, args); !problem.empty())
        return problem;
    // A page of 0 means no page was given, so no page count is asked for.
    if (page != 0 && !args.empty())
        if (std::string problem = PageRangeProblem(args[0], page); !problem.empty())
            return problem;
    return MissingFontText(command, args);
}

std::string MissingFontText(int command, const std::vector<std::string>& args) {
    using qbprotocol::Command;
    // The fields that name fonts; the commands fail without a text only when one is missing.
    std::vector<std::size_t> fields;
    // Indexes into args count from 0 here, unlike CompositeFontText's field numbers; the same
    // holds for the index lists below.
    if (command == +Command::StampText && args.size() > 12 && args[12] == "3")
        return {}; // selection 3 asks for no page and fails at once
    // Any other StampText failure is put down to the default stamp font.
    if (command == +Command::StampText)
        return "the default stamp font (Arial, or MSGothic on a Japanese host) is not installed";
    if (command == +Command::CompositeJob)
        return CompositeFontText(args);
    if (command == +Command::NumberPagesSimple)
        fields = {7};
    else if (command == +Command::NumberPages)
        fields = {8, 15};
    else if (command == +Command::AddHeadersFooters)
        fields = {5, 14};
    std::vector<std::string> names;
    for (std::size_t field : fields) {
        std::string name = field < args.size() ? args[field] : "";
        // An empty font for simple numbering is reported as Courier.
        if (name.empty() && command == +Command::NumberPagesSimple)
            name = "Courier";
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    // Commands with no font fields get no text.
    if (names.empty())
        return {};
    std::string text = "no font named \"" + names[0] + "\"";
    for (std::size_t i = 1; i < names.size(); ++i)
        text += " or \"" + names[i] + "\"";
    return text + " is installed (qbcall fonts lists the names)";
}

std::string FailureLine(int command, const std::vector<std::string>& args,
                        const std::string& reason) {
    std::vector<qbclient::PathField> fields = qbclient::PathFields(command, args);
    // The first path field, if the command has one, names the file.
    std::string file = fields.empty() ? std::string() : args[fields[0].index];
    std::string text =
        reason.empty() ? "the command failed and the plug-in gave no reason" : reason;
    // The file is put in front only when the reason does not already name it: "a.pdf is empty"
    // stays as it is, while "no font named ..." becomes "a.pdf: no font named ...".
    if (!file.empty() && text.find(file) == std::string::npos)
        text = file + ": " + text;
    return "qbcall: " + text + "\n";
}

} // namespace qbcall
