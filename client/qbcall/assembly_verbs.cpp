/*
 * Turns the qbcall verbs insert, merge and assemble into the field lists of their numbered page
 * commands and hands them to RunNumberedCall. Each verb's parser checks the user's text with small
 * validators such as wholeNumber, pageSize and rotationCode, and reports the first problem through
 * fail(), which usage() then prints before returning kExitUsage. Only assemble asks the host
 * anything before its main request: one page count per source, because both the page scripts and
 * the number of assembled pages depend on it. No request is sent unless every argument has parsed.
 */
#include "assembly_verbs.h"

#include "failure_reason.h"
#include "protocol/commands.h"
#include "run_call.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace qbcall {

namespace {

using qbprotocol::Command;

// Page indices of a page script field: six characters hold at most this.
constexpr long kMaxScriptNumber = 999999;

// Strict base-10 parse: the whole text must be digits with an optional sign, within int range. A
// leading space is refused here because strtol would skip it, so "", " 5" and "12a" all fail.
bool wholeNumber(const std::string& text, long* value) {
    if (text.empty() || text[0] == ' ')
        return false;
    // errno is cleared first because strtol only sets it (on overflow) and never resets it.
    errno = 0;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && *value >= INT_MIN && *value <= INT_MAX;
}

// Pages are numbered from 1 here; callers subtract one where the request wants indices from 0.
bool pageNumber(const std::string& text, long* page) {
    return wholeNumber(text, page) && *page >= 1;
}

// "+90", "+180", "+270" (or "-90" ...) turn the page; "0", "90", "180", "270" set its rotation.
bool rotationCode(const std::string& text, int* code) {
    // Relative turns map to 1..3, and each minus form takes the code of the opposite plus turn
    // ("-90" like "+270"). Absolute rotations map to 4..7. Only exact text matches, so "+0" or "
    // 90" is refused.
    static const struct {
        const char* text;
        int code;
    } kCodes[] = {{"+90", 1},  {"+180", 2}, {"+270", 3}, {"-90", 3}, {"-180", 2},
                  {"-270", 1}, {"0", 4},    {"90", 5},   {"180", 6}, {"270", 7}};
    for (const auto& c : kCodes)
        if (text == c.text)
            return *code = c.code, true;
    return false;
}

// "W×H" or "WxH" in whole points.
bool pageSize(const std::string& text, long* width, long* height) {
    // The multiplication sign is tried first, and the first separator found decides alone.
    // "595x842" gives 595 by 842, but "595×x842" fails on "x842" without trying "x". Both sides
    // must lie in 0..32767.
    for (const std::string sep : {"\u00d7", "x"}) {
        std::size_t at = text.find(sep);
        if (at != std::string::npos)
            return wholeNumber(text.substr(0, at), width) &&
                   wholeNumber(text.substr(at + sep.size()), height) && *width >= 0 &&
                   *height >= 0 && *width <= 32767 && *height <= 32767;
    }
    return false;
}

// The blank-page item of the request: "*", the width from character 2, the height from 12.
std::string blankItem(long width, long height) {
    // Width 595 and height 842 give "* 595", padded to twelve characters, then "842". Widths
    // always fit because pageSize caps them at five digits.
    std::string item = "* " + std::to_string(width);
    item.resize(12, ' ');
    return item + std::to_string(height);
}

// A page script field: six characters.
std::string scriptField(const std::string& text) {
    // Pads with spaces or cuts to exactly six characters; kMaxScriptNumber keeps page numbers
    // within that width.
    std::string field = text;
    field.resize(6, ' ');
    return field;
}

// Always yields at least one part: "" gives [""], and "a,,b" gives ["a","","b"]. When find returns
// npos, substr takes the rest of the text.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        std::size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// --bookmarks, --threads and --all as the request's insert flags; false for any other option.
bool insertFlag(const std::string& arg, long* flags) {
    // Flags are ORed together, so repeating one is harmless and "--all --threads" gives 5.
    if (arg == "--all")
        *flags |= 1;
    else if (arg == "--bookmarks")
        *flags |= 2;
    else if (arg == "--threads")
        *flags |= 4;
    else
        return false;
    return true;
}

// Returns false so callers can write return fail(...) or ok || fail(...).
bool fail(std::string* problem, const std::string& text) {
    *problem = text;
    return false;
}

// A merge item: FILE:PAGE[:ROTATION] or blank:W×H[:ROTATION].
bool mergeItem(const std::string& item, std::string* field, long* pageIndex, int* code,
               std::string* problem) {
    // A trailing rotation is removed only when at least three parts exist. So "a.pdf:90" reads 90
    // as the page, while "a.pdf:3:90" is page 3 set to 90.
    std::vector<std::string> parts = split(item, ':');
    *code = 0;
    if (parts.size() >= 3 && rotationCode(parts.back(), code))
        parts.pop_back();
    std::string last = parts.size() >= 2 ? parts.back() : "";
    // With a single part this pops the whole item, so head is empty and the item is refused.
    // Otherwise the parts before the last are joined back with ':', keeping file names that
    // contain colons. Example: "a.pdf:3:+90" gives field "a.pdf", page index 2 and code 1.
    parts.pop_back();
    std::string head = parts.empty() ? "" : parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        head += ":" + parts[i];
    long width = 0, height = 0, page = 0;
    // A blank item always has page index 0. "blank" with a size that does not parse is refused,
    // not read as a file named blank.
    if (head == "blank" && pageSize(last, &width, &height)) {
        *field = blankItem(width, height);
        *pageIndex = 0;
        return true;
    }
    if (head.empty() || head == "blank" || !pageNumber(last, &page))
        return fail(problem, "an item is FILE.pdf:PAGE[:ROTATION] or blank:WxH[:ROTATION] (PAGE "
                             "from 1; ROTATION +90, +180, +270 or 0, 90, 180, 270), not \"" +
                                 item + "\"");
    *field = head;
    *pageIndex = page - 1;
    return true;
}

struct Range {
    long first, last; // from 1, inclusive
};

// FILE.pdf[:delete=A-B,C,...] as the file and its ranges.
bool parseSource(const std::string& source, std::string* file, std::vector<Range>* ranges,
                 std::string* problem) {
    // rfind means only the last ":delete=" splits. With none, substr(0, npos) keeps the whole text
    // as the file.
    std::size_t at = source.rfind(":delete=");
    *file = source.substr(0, at);
    if (at == std::string::npos)
        return !file->empty() || fail(problem, "--source needs a file");
    // Each part is "A" or "A-B": a lone number gives a one-page range, and "3-7" covers pages 3 to
    // 7. "3-", "3-4-5" and reversed ranges are refused.
    for (const std::string& part : split(source.substr(at + 8), ',')) {
        std::vector<std::string> ends = split(part, '-');
        Range r{};
        if (ends.size() > 2 || !pageNumber(ends[0], &r.first) ||
            !pageNumber(ends.back(), &r.last) || r.last < r.first || r.last > kMaxScriptNumber)
            return fail(problem, "delete=A-B,C,... lists pages from 1, not \"" + part + "\"");
        ranges->push_back(r);
    }
    // The empty-file check comes after the ranges, so ":delete=x" reports the bad range first.
    return !file->empty() || fail(problem, "--source needs a file");
}

// The page script that deletes the ranges (from the last down, so that the first stay where
// they are) and inserts the rest; the number of pages left.
bool pageScript(std::vector<Range> ranges, int64_t pages, std::string* script, int64_t* left,
                std::string* problem) {
    // ranges is a copy, so the caller's order is untouched; sorting puts the highest first page
    // first.
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.first > b.first; });
    *left = pages;
    // Each range adds its start (from 0), its count and "D", each six characters wide, and "I" and
    // "E" close the script. For 10 pages with ranges 2-3 and 7 the script is "6     1     D     1
    // 2     D     I     E", leaving 7 pages. The script is appended to, so callers pass it empty.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Range& r = ranges[i];
        // Because the ranges are descending, a range overlaps the one before exactly when its last
        // page reaches that one's first; equal first pages are caught the same way.
        if (r.last > pages || (i > 0 && r.last >= ranges[i - 1].first))
            return fail(problem, "the pages to delete must lie in the file (" +
                                     std::to_string(pages) + " pages) and not overlap");
        *script += scriptField(std::to_string(r.first - 1)) +
                   scriptField(std::to_string(r.last - r.first + 1)) + scriptField("D");
        *left -= r.last - r.first + 1;
    }
    *script += scriptField("I") + "E";
    return true;
}

// --order P1,P2,...: where each assembled page goes, from 1; every place once.
bool orderPositions(const std::string& list, std::size_t total, std::vector<std::string>* out,
                    std::string* problem) {
    std::vector<std::string> parts = split(list, ',');
    std::vector<bool> taken(total, false);
    long place = 0;
    // Every place from 1 to total must appear exactly once, and each is sent from 0, so "3,1,2"
    // for three pages gives "2","0","1". With total 0 any list fails, since split returns at least
    // one part.
    if (parts.size() != total)
        return fail(problem,
                    "--order needs one place for each of the " + std::to_string(total) + " pages");
    for (const std::string& part : parts) {
        // The short-circuit order matters: taken is indexed only after place is known to lie in
        // 1..total.
        if (!pageNumber(part, &place) || static_cast<std::size_t>(place) > total ||
            taken[static_cast<std::size_t>(place - 1)])
            return fail(problem,
                        "--order lists each place from 1 to " + std::to_string(total) + " once");
        taken[static_cast<std::size_t>(place - 1)] = true;
        out->push_back(std::to_string(place - 1));
    }
    return true;
}

// --rotate PAGE:ROTATION,...: rotations of pages of the result, from 1.
bool rotations(const std::string& list, std::vector<int>* codes, std::string* problem) {
    // codes already holds one 0 per assembled page. A listed page overwrites its entry, so a page
    // named twice keeps its last rotation, and a page beyond the result is refused.
    for (const std::string& part : split(list, ',')) {
        std::size_t colon = part.find(':');
        long page = 0;
        int code = 0;
        if (colon == std::string::npos || !pageNumber(part.substr(0, colon), &page) ||
            static_cast<std::size_t>(page) > codes->size() ||
            !rotationCode(part.substr(colon + 1), &code))
            return fail(problem, "--rotate lists PAGE:ROTATION of pages of the result, not \"" +
                                     part + "\"");
        (*codes)[static_cast<std::size_t>(page - 1)] = code;
    }
    return true;
}

// The page count of a source file; false when it cannot be read.
using PageCounter = std::function<bool(const std::string& pdf, int64_t* pages)>;

struct AssembleArgs {
    std::string out, order, rotate;
    std::vector<std::string> sources, blanks;
    long flags = 0;
};

// Insert flags may appear anywhere, each value option consumes the next argument, and the first
// bare argument is OUT. A value option given last without its value is refused, and so is a second
// bare argument.
bool assembleArgs(const std::vector<std::string>& args, AssembleArgs* a, std::string* problem) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasValue = i + 1 < args.size();
        if (insertFlag(arg, &a->flags))
            continue;
        if (arg == "--source" && hasValue)
            a->sources.push_back(args[++i]);
        else if (arg == "--blank" && hasValue)
            a->blanks.push_back(args[++i]);
        else if (arg == "--order" && hasValue)
            a->order = args[++i];
        else if (arg == "--rotate" && hasValue)
            a->rotate = args[++i];
        else if (a->out.empty() && arg.rfind("--", 0) != 0)
            a->out = arg;
        else
            return fail(problem, "assemble does not take \"" + arg + "\" here");
    }
    return !a->out.empty() || fail(problem, "assemble needs OUT.pdf");
}

int usage(const std::string& problem, const char* verb) {
    std::fprintf(stderr, "qbcall: %s\n(qbcall %s --help tells more)\n", problem.c_str(), verb);
    return kExitUsage;
}

// Sends the built fields in place of the user's arguments, on a copy so that options stays as
// given.
int run(const Options& options, int command, const std::vector<std::string>& fields) {
    Options call = options;
    call.args = fields;
    return RunNumberedCall(call, command);
}

// Fields: DEST, a fixed "1", AFTER less one, --from less one, the count (-3 unless --count gives 1
// or more), the flags, then SOURCE.
bool InsertFields(const std::vector<std::string>& args, std::vector<std::string>* fields,
                  std::string* problem) {
    std::vector<std::string> plain;
    long from = 1, count = -3, flags = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool hasValue = i + 1 < args.size();
        if (insertFlag(args[i], &flags))
            continue;
        if (args[i] == "--from" && hasValue) {
            if (!pageNumber(args[++i], &from))
                return fail(problem, "--from is a page number from 1");
        } else if (args[i] == "--count" && hasValue) {
            if (!pageNumber(args[++i], &count))
                return fail(problem, "--count is a number of pages, 1 or more");
        } else {
            plain.push_back(args[i]);
        }
    }
    long after = 0;
    // Exactly DEST, AFTER and SOURCE must remain once the flags and the options with values are
    // taken out.
    if (plain.size() != 3)
        return fail(problem, "insert takes DEST.pdf AFTER SOURCE.pdf");
    // AFTER is sent less one: "end" becomes -2, 0 (the front) becomes -1, and 3 becomes 2.
    if (plain[1] == "end")
        after = -1; // the request's "after the last page"
    else if (!wholeNumber(plain[1], &after) || after < 0)
        return fail(problem, "AFTER is the page after which to insert (from 1; 0 for the front, "
                             "end for after the last)");
    *fields = {plain[0],
               "1",
               std::to_string(after - 1),
               std::to_string(from - 1),
               std::to_string(count),
               std::to_string(flags),
               plain[2]};
    return true;
}

bool MergeFields(const std::vector<std::string>& args, std::vector<std::string>* fields,
                 std::string* problem) {
    long flags = 0;
    std::vector<std::string> plain, items, pages, codes;
    // Insert flags are stripped wherever they stand; everything else keeps its order, DEST first.
    for (const std::string& arg : args)
        if (!insertFlag(arg, &flags))
            plain.push_back(arg);
    if (plain.size() < 2)
        return fail(problem, "merge takes DEST.pdf and one ITEM or more");
    for (std::size_t i = 1; i < plain.size(); ++i) {
        std::string field;
        long page = 0;
        int code = 0;
        if (!mergeItem(plain[i], &field, &page, &code, problem))
            return false;
        items.push_back(field);
        pages.push_back(std::to_string(page));
        codes.push_back(std::to_string(code));
    }
    *fields = {plain[0], std::to_string(items.size()), std::to_string(flags)};
    // After DEST, the item count and the flags come all item fields, then all page indices, then
    // all rotation codes, as three lists in item order. Example: DEST a.pdf:2 blank:10x20:90 gives
    // DEST, 2, 0, a.pdf, the blank item, 1, 0, 0, 5.
    for (const auto* part : {&items, &pages, &codes})
        fields->insert(fields->end(), part->begin(), part->end());
    return true;
}

bool AssembleFields(const std::vector<std::string>& args, const PageCounter& pageCount,
                    std::vector<std::string>* fields, std::string* problem) {
    AssembleArgs a;
    if (!assembleArgs(args, &a, problem))
        return false;
    std::vector<std::string> paths, scripts, blanks, positions;
    int64_t contributed = 0;
    // Sources are handled in order, and a source whose text is bad is refused before its page
    // count is asked. The first failure stops the whole verb.
    for (const std::string& source : a.sources) {
        std::string file, script;
        std::vector<Range> ranges;
        int64_t pages = 0, left = 0;
        if (!parseSource(source, &file, &ranges, problem))
            return false;
        if (!pageCount(file, &pages))
            return fail(problem, "cannot read the page count of " + file);
        if (!pageScript(ranges, pages, &script, &left, problem))
            return false;
        paths.push_back(file);
        scripts.push_back(script);
        contributed += left;
    }
    for (const std::string& size : a.blanks) {
        long width = 0, height = 0;
        if (!pageSize(size, &width, &height))
            return fail(problem, "--blank is WxH in whole points, not \"" + size + "\"");
        blanks.push_back(blankItem(width, height));
    }
    // The total counts surviving source pages plus blank pages, and the order and rotation lists
    // are sized to it. A 10-page source with delete=2-3,7 and one --blank gives 8.
    std::size_t total = static_cast<std::size_t>(contributed) + blanks.size();
    if (a.order.empty())
        for (std::size_t k = 0; k < total; ++k)
            positions.push_back(std::to_string(k));
    else if (!orderPositions(a.order, total, &positions, problem))
        return false;
    std::vector<int> codes(total, 0);
    if (!a.rotate.empty() && !rotations(a.rotate, &codes, problem))
        return false;
    *fields = {a.out, std::to_string(paths.size()), std::to_string(contributed),
               std::to_string(blanks.size())};
    // Layout after OUT and the three counts: paths, scripts, blank items, positions, one rotation
    // code per page, then the flags.
    for (const auto* part : {&paths, &scripts, &blanks, &positions})
        fields->insert(fields->end(), part->begin(), part->end());
    for (int code : codes)
        fields->push_back(std::to_string(code));
    fields->push_back(std::to_string(a.flags));
    return true;
}

} // namespace

// Returns false for any other verb and leaves exitCode untouched. For these three verbs, exitCode
// is the call's result, or kExitUsage when the arguments are refused.
bool RunAssemblyVerb(const Options& options, int* exitCode) {
    std::vector<std::string> fields;
    std::string problem;
    const std::string& verb = options.command;
    if (verb == "insert") {
        *exitCode = InsertFields(options.args, &fields, &problem)
                        ? run(options, +Command::InsertPages, fields)
                        : usage(problem, "insert");
    } else if (verb == "merge") {
        *exitCode = MergeFields(options.args, &fields, &problem)
                        ? run(options, +Command::MergePages, fields)
                        : usage(problem, "merge");
    } else if (verb == "assemble") {
        // Each source is made absolute before its page count is asked, because the host resolves
        // paths in a folder of its own.
        PageCounter count = [](const std::string& pdf, int64_t* pages) {
            return AskPageCount(AbsolutePath(pdf), pages);
        };
        *exitCode = AssembleFields(options.args, count, &fields, &problem)
                        ? run(options, +Command::AssembleDocument, fields)
                        : usage(problem, "assemble");
    } else {
        return false;
    }
    return true;
}

} // namespace qbcall
