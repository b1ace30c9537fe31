/*
 * Turns the stamp-text, number-pages, header-footer and remove-header-footer verbs into the
 * positional fields of their numbered commands. Each verb first uses splitArgs to divide its
 * arguments into positionals, valued options and flags. It then checks the values in a fixed order
 * and reports only the first problem, together with the verb's usage form. The shared --pages and
 * --select options go through readRange. Each verb ends in call, which hands the fields and the
 * page a failure should name to RunNumberedCall.
 */
#include "text_stamp_verbs.h"

#include "failure_reason.h"
#include "protocol/commands.h"
#include "run_call.h"
#include "verb_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace qbcall {
namespace {

using qbprotocol::Command;

// Options after the positional arguments: "--name VALUE" or a bare flag.
struct VerbArgs {
    // Holds the arguments not starting with "--", in their order; each verb checks how many it
    // received.
    std::vector<std::string> positional;
    // A repeated option keeps its last value.
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    // A non-empty problem stops the splitting.
    std::string problem;

    bool has(const std::string& name) const { return values.count(name) != 0; }
    // Returns `otherwise` only when the option is absent; a given empty value stays empty.
    std::string get(const std::string& name, const std::string& otherwise = "") const {
        auto it = values.find(name);
        return it == values.end() ? otherwise : it->second;
    }
};

VerbArgs splitArgs(const std::vector<std::string>& args, const std::set<std::string>& valued,
                   const std::set<std::string>& flags) {
    VerbArgs out;
    // Splitting stops at the first problem, so later arguments are neither read nor checked.
    for (std::size_t i = 0; i < args.size() && out.problem.empty(); ++i) {
        const std::string& a = args[i];
        // rfind at position 0 tests for the prefix, so "--size" is an option while "-5" and "10"
        // are positional.
        if (a.rfind("--", 0) != 0) {
            out.positional.push_back(a);
        } else if (flags.count(a)) {
            out.flags.insert(a);
        } else if (!valued.count(a)) {
            out.problem = "unknown option " + a;
        } else if (i + 1 >= args.size()) {
            out.problem = a + " needs a value";
        } else {
            // The next argument is taken even when it starts with "--", so "--tag --behind" sets
            // the tag to "--behind".
            out.values[a] = args[++i];
        }
    }
    return out;
}

int usage(const std::string& problem, const char* form) {
    std::fprintf(stderr, "qbcall: %s\nusage: %s\n", problem.c_str(), form);
    return kExitUsage;
}

// The number call with the PDF path made whole and the page a failure reports.
int call(const Options& options, int command, std::vector<std::string> fields, long page) {
    // Only args and page change; json, progress and every other option pass through.
    Options c = options;
    c.args = std::move(fields);
    c.page = page;
    return RunNumberedCall(c, command);
}

// The shared options of the forms: --pages and --select; false with the problem set.
struct Range : PageRange {
    // Stays 0 unless --select is given.
    int select = 0;
};

// An absent option leaves the range's defaults. --pages is checked before --select.
bool readRange(const VerbArgs& v, Range* range, std::string* problem) {
    if (v.has("--pages") && !ParsePageRange(v.get("--pages"), range)) {
        *problem = "--pages takes FIRST-LAST, FIRST- or N, pages counted from 1";
        return false;
    }
    if (v.has("--select") && !ParseSelection(v.get("--select"), &range->select)) {
        *problem = "--select takes odd, even or all";
        return false;
    }
    return true;
}

constexpr const char* kStampTextForm =
    "qbcall stamp-text PDF TEXT [--size PT] [--angle DEG] [--fill 0xBBGGRR] [--stroke 0xBBGGRR]\n"
    "       [--transparency PERCENT] [--render fill|stroke|fill-stroke|invisible]\n"
    "       [--pages FIRST-LAST] [--select odd|even|all] [--behind] [--tag TAG] [--blank-pages]";

int runStampText(const Options& options) {
    VerbArgs v = splitArgs(options.args,
                           {"--size", "--angle", "--fill", "--stroke", "--transparency", "--render",
                            "--pages", "--select", "--tag"},
                           {"--behind", "--blank-pages"});
    if (!v.problem.empty())
        return usage(v.problem, kStampTextForm);
    if (v.positional.size() != 2)
        return usage("stamp-text needs PDF and TEXT", kStampTextForm);
    std::string text, size;
    long angle = 0, transparency = 0, fill = 0, stroke = 0;
    int render = 0;
    Range range;
    std::string problem;
    // The checks run in order and stop at the first failure. A size whose field starts with a
    // minus or is "0" fails, the angle must lie within -3600 to 3600, and transparency must be 0
    // to 100. readRange runs only when all other checks pass, and it sets problem itself.
    if (!HostText(v.positional[1], &text))
        problem = "TEXT has characters the host's code page cannot hold";
    else if (!FixedField(v.get("--size", "48"), &size) || size[0] == '-' || size == "0")
        problem = "--size takes a positive number of points";
    else if (!WholeNumber(v.get("--angle", "0"), &angle) || std::labs(angle) > 3600)
        problem = "--angle takes whole degrees";
    else if (!ParseColour(v.get("--fill", "0"), &fill) ||
             !ParseColour(v.get("--stroke", "0"), &stroke))
        problem = "--fill and --stroke take a colour 0xBBGGRR";
    else if (!WholeNumber(v.get("--transparency", "0"), &transparency) || transparency < 0 ||
             transparency > 100)
        problem = "--transparency takes a percentage, 0 to 100";
    else if (!ParseRender(v.get("--render", "fill"), &render))
        problem = "--render takes fill, stroke, fill-stroke or invisible";
    else if (v.get("--tag", kDefaultTextTag).empty())
        problem = "--tag must not be empty: it is how the stamp is removed again";
    else
        readRange(v, &range, &problem);
    if (!problem.empty())
        return usage(problem, kStampTextForm);
    // Sends fifteen fields in the command's order. The tag is read again with the same default, so
    // it matches what was checked, and the failure page comes from the range.
    return call(options, +Command::StampText,
                {AbsolutePath(v.positional[0]), text, "", size, std::to_string(angle),
                 std::to_string(fill), std::to_string(stroke), std::to_string(transparency),
                 std::to_string(render), v.get("--tag", kDefaultTextTag),
                 std::to_string(range.first), std::to_string(range.last),
                 std::to_string(range.select), v.flags.count("--blank-pages") ? "1" : "0",
                 v.flags.count("--behind") ? "1" : "0"},
                PageAskedFor(range));
}

constexpr const char* kNumberForm =
    "qbcall number-pages PDF [--start N] [--pages FIRST-LAST] [--position PLACE]\n"
    "       [--margins H,V] [--size PT] [--font NAME] [--prefix T] [--suffix T]\n"
    "       [--even-position PLACE] [--even-margins H,V] [--even-size PT] [--even-font NAME]\n"
    "       [--even-prefix T] [--even-suffix T] [--select odd|even|all] [--blank-pages]\n"
    "       qbcall number-pages PDF --simple [--start N] [--pages FIRST-LAST] [--offset MM]\n"
    "       [--distance MM] [--size PT] [--font NAME]";

// "H,V" millimetres as two 16.16 fields.
bool margins(const std::string& text, std::string* h, std::string* v) {
    // Splits at the first comma, so "10,12.5" yields FixedField("10") and FixedField("12.5"); text
    // with no comma fails.
    std::size_t comma = text.find(',');
    return comma != std::string::npos && FixedField(text.substr(0, comma), h) &&
           FixedField(text.substr(comma + 1), v);
}

// One parity's seven fields; `even` reads the --even- options, falling back to the odd ones.
bool numberStyle(const VerbArgs& v, bool even, std::vector<std::string>* fields,
                 std::string* problem) {
    // name.substr(2) drops the dashes, so for the even parity "--size" reads "--even-size" when it
    // is given, and otherwise falls back to "--size" and then the default.
    auto get = [&](const std::string& name, const std::string& otherwise) {
        return even && v.has("--even-" + name.substr(2)) ? v.get("--even-" + name.substr(2))
                                                         : v.get(name, otherwise);
    };
    std::string h, vert, size, font, prefix, suffix;
    int place = 0;
    // Stops at the first problem. All seven fields are appended at once, so on failure the vector
    // is unchanged.
    if (!ParseNumberPosition(get("--position", "bottom-centre"), &place))
        *problem = "a position is top-left, top-centre, top-right, bottom-left, bottom-centre or "
                   "bottom-right";
    else if (!margins(get("--margins", "10,10"), &h, &vert))
        *problem = "margins are H,V in millimetres";
    else if (!FixedField(get("--size", "10"), &size) || size[0] == '-')
        *problem = "a size is a positive number of points";
    else if (!HostText(get("--font", "Helvetica"), &font) ||
             !HostText(get("--prefix", ""), &prefix) || !HostText(get("--suffix", ""), &suffix))
        *problem = "a font, prefix or suffix has characters the host's code page cannot hold";
    else
        fields->insert(fields->end(), {std::to_string(place), h, vert, size, font, prefix, suffix});
    return problem->empty();
}

int runNumberSimple(const Options& options, const VerbArgs& v) {
    long start = 1;
    PageRange pages;
    double offset = 0, distance = 10, size = 10;
    std::string font;
    // This is one combined check, so any bad value gives the single --simple message. The size
    // must be 1 to 10000 and is sent rounded to whole points, so 10.6 becomes 11.
    if (!WholeNumber(v.get("--start", "1"), &start) ||
        (v.has("--pages") && !ParsePageRange(v.get("--pages"), &pages)) ||
        !DecimalNumber(v.get("--offset", "0"), &offset) ||
        !DecimalNumber(v.get("--distance", "10"), &distance) ||
        !DecimalNumber(v.get("--size", "10"), &size) || size < 1 || size > 10000 ||
        !HostText(v.get("--font", ""), &font))
        return usage("--simple takes --start N, --pages FIRST-LAST, --offset MM, --distance MM, "
                     "--size PT (whole points) and --font NAME",
                     kNumberForm);
    const std::string pdf = AbsolutePath(v.positional[0]);
    // A negative last means the range has no end, and the PDF's page count closes it, 0-based: 12
    // pages make last 11.
    if (pages.last < 0) {
        int64_t count = 0;
        if (!AskPageCount(pdf, &count)) {
            std::fprintf(stderr, "qbcall: %s: cannot count its pages\n", pdf.c_str());
            return kExitNg;
        }
        pages.last = static_cast<long>(count) - 1;
    }
    // Offset and distance go out with four decimals, so 2.5 becomes "2.5000".
    char number[2][64];
    std::snprintf(number[0], sizeof number[0], "%.4f", offset);
    std::snprintf(number[1], sizeof number[1], "%.4f", distance);
    // First and last are sent counted from 1, so the range 0..11 sends 1 and 12; a failure names
    // the last page.
    return call(options, +Command::NumberPagesSimple,
                {pdf, std::to_string(start), std::to_string(pages.first + 1),
                 std::to_string(pages.last + 1), number[0], number[1],
                 std::to_string(std::lround(size)), font},
                pages.last + 1);
}

int runNumberPages(const Options& options) {
    VerbArgs v =
        splitArgs(options.args,
                  {"--start", "--pages", "--position", "--margins", "--size", "--font", "--prefix",
                   "--suffix", "--even-position", "--even-margins", "--even-size", "--even-font",
                   "--even-prefix", "--even-suffix", "--select", "--offset", "--distance"},
                  {"--simple", "--blank-pages"});
    if (!v.problem.empty())
        return usage(v.problem, kNumberForm);
    if (v.positional.size() != 1)
        return usage("number-pages needs PDF", kNumberForm);
    // The --simple form hands off before any full-form check, so options such as --position,
    // --select or --blank-pages given with it are not used.
    if (v.flags.count("--simple"))
        return runNumberSimple(options, v);
    long start = 1;
    Range range;
    std::string problem;
    std::vector<std::string> fields;
    if (!WholeNumber(v.get("--start", "1"), &start))
        problem = "--start takes a whole number";
    else if (readRange(v, &range, &problem))
        numberStyle(v, false, &fields, &problem) && numberStyle(v, true, &fields, &problem);
    if (!problem.empty())
        return usage(problem, kNumberForm);
    // The final order is PDF, start, first, last, seven odd fields, seven even fields, blank-pages
    // and select, twenty fields in all.
    fields.insert(fields.begin(), {AbsolutePath(v.positional[0]), std::to_string(start),
                                   std::to_string(range.first), std::to_string(range.last)});
    fields.push_back(v.flags.count("--blank-pages") ? "1" : "0");
    fields.push_back(std::to_string(range.select));
    return call(options, +Command::NumberPages, fields, PageAskedFor(range));
}

constexpr const char* kHeaderForm =
    "qbcall header-footer PDF [--header-left T] [--header-centre T] [--header-right T]\n"
    "       [--footer-left T] [--footer-centre T] [--footer-right T] [--font NAME] [--size PT]\n"
    "       [--margins H,V] [--centre-offset MM] [--offset N] [--format] [--pages FIRST-LAST]\n"
    "       [--select odd|even|all] [--blank-pages]";

int runHeaderFooter(const Options& options) {
    VerbArgs v = splitArgs(options.args,
                           {"--header-left", "--header-centre", "--header-right", "--footer-left",
                            "--footer-centre", "--footer-right", "--font", "--size", "--margins",
                            "--centre-offset", "--offset", "--pages", "--select"},
                           {"--format", "--blank-pages"});
    if (!v.problem.empty())
        return usage(v.problem, kHeaderForm);
    if (v.positional.size() != 1)
        return usage("header-footer needs PDF", kHeaderForm);
    // The command uses the whole part of sizes and margins only.
    long size = 0, offset = 0, centre = 0, h = 0, vert = 0;
    Range range;
    std::string font, problem;
    std::vector<std::string> texts;
    // Every text is converted even after an earlier one fails, so problem names the last bad text
    // and texts always holds six entries.
    for (const char* name : {"--header-left", "--header-centre", "--header-right", "--footer-left",
                             "--footer-centre", "--footer-right"}) {
        std::string host;
        if (!HostText(v.get(name), &host))
            problem = std::string(name) + " has characters the host's code page cannot hold";
        texts.push_back(host);
    }
    std::string marginText = v.get("--margins", "10,10");
    std::size_t comma = marginText.find(',');
    // The empty branch keeps a text problem in place while skipping the remaining checks.
    if (!problem.empty()) {
    } else if (!HostText(v.get("--font", "Helvetica"), &font))
        problem = "--font has characters the host's code page cannot hold";
    else if (!WholeNumber(v.get("--size", "10"), &size) || size < 1 || size > 30000)
        problem = "--size takes whole points";
    else if (comma == std::string::npos || !WholeNumber(marginText.substr(0, comma), &h) ||
             !WholeNumber(marginText.substr(comma + 1), &vert) || std::labs(h) > 30000 ||
             std::labs(vert) > 30000)
        problem = "--margins takes H,V in whole millimetres";
    else if (!WholeNumber(v.get("--centre-offset", "0"), &centre) || std::labs(centre) > 30000)
        problem = "--centre-offset takes whole millimetres";
    else if (!WholeNumber(v.get("--offset", "1"), &offset))
        problem = "--offset takes a whole number: the number the file's first page gets";
    else
        readRange(v, &range, &problem);
    if (!problem.empty())
        return usage(problem, kHeaderForm);
    // Converts whole numbers to 16.16 fixed point, so 10 becomes "655360".
    auto fixed = [](long value) { return std::to_string(static_cast<long long>(value) * 65536); };
    int format = v.flags.count("--format") ? 0x77 : 0;
    // The fields are PDF, range, selection and the first page's number, followed by two bands of
    // nine, format and blank-pages: 5 + 18 + 2 = 25 fields.
    std::vector<std::string> fields = {AbsolutePath(v.positional[0]), std::to_string(range.first),
                                       std::to_string(range.last), std::to_string(range.select),
                                       std::to_string(offset)};
    // The header band comes first, then the footer. Each band is font, size, left text with h,
    // centre text with the centre offset, right text with h again, then the vertical margin.
    for (int band = 0; band < 2; ++band) {
        const std::string* t = &texts[band * 3];
        fields.insert(fields.end(), {font, fixed(size), t[0], fixed(h), t[1], fixed(centre), t[2],
                                     fixed(h), fixed(vert)});
    }
    fields.push_back(std::to_string(format));
    fields.push_back(v.flags.count("--blank-pages") ? "1" : "0");
    return call(options, +Command::AddHeadersFooters, fields, PageAskedFor(range));
}

constexpr const char* kRemoveForm =
    "qbcall remove-header-footer PDF [--header-left] [--header-centre] [--header-right]\n"
    "       [--footer-left] [--footer-centre] [--footer-right] [--pages FIRST-LAST]\n"
    "       [--select odd|even|all]";

int runRemoveHeaderFooter(const Options& options) {
    const char* kNames[] = {"--header-left", "--header-centre", "--header-right",
                            "--footer-left", "--footer-centre", "--footer-right"};
    // The six position names are flags here, not valued options.
    VerbArgs v = splitArgs(options.args, {"--pages", "--select"},
                           std::set<std::string>(std::begin(kNames), std::end(kNames)));
    if (!v.problem.empty())
        return usage(v.problem, kRemoveForm);
    if (v.positional.size() != 1)
        return usage("remove-header-footer needs PDF", kRemoveForm);
    Range range;
    std::string problem;
    if (!readRange(v, &range, &problem))
        return usage(problem, kRemoveForm);
    std::vector<std::string> fields = {AbsolutePath(v.positional[0])};
    for (const char* name : kNames) // no flag: all six
        fields.push_back(v.flags.empty() || v.flags.count(name) ? "1" : "0");
    // This command tests its selection on the 0-based index: odd pages are even indices.
    std::string select = range.select == 1 ? "2" : range.select == 2 ? "1" : "0";
    // The range follows the six switches, sent as readRange left it.
    fields.insert(fields.end(), {std::to_string(range.first), std::to_string(range.last), select});
    return call(options, +Command::RemoveHeadersFooters, fields, PageAskedFor(range));
}

} // namespace

// Returns false, with *exitCode untouched, for any other command.
bool RunTextStampVerb(const Options& options, int* exitCode) {
    if (options.command == "stamp-text")
        *exitCode = runStampText(options);
    else if (options.command == "number-pages")
        *exitCode = runNumberPages(options);
    else if (options.command == "header-footer")
        *exitCode = runHeaderFooter(options);
    else if (options.command == "remove-header-footer")
        *exitCode = runRemoveHeaderFooter(options);
    else
        return false;
    return true;
}

} // namespace qbcall
