/*
 * Turns the mask and remove-stamps verbs into argument lists for their numbered commands and runs
 * them through RunNumberedCall. RunStampVerb dispatches by command name. runMask converts 1-based
 * page numbers to the command's 0-based ones and appends five fields per mask through maskFields.
 */
#include "stamp_verbs.h"

#include "protocol/commands.h"
#include "run_call.h"
#include "verb_values.h"

#include <cstdio>

namespace qbcall {

namespace {

using qbprotocol::Command;

// CODE:L,T,R,B as the five argument fields of one mask.
bool maskFields(const std::string& mask, std::vector<std::string>* fields) {
    std::size_t colon = mask.find(':');
    if (colon == std::string::npos)
        return false;
    std::vector<std::string> parts{mask.substr(0, colon)};
    std::string rest = mask.substr(colon + 1);
    // The text after the colon is split at every comma, so "3:10,20,30,40" gives 3, 10, 20, 30 and
    // 40.
    for (std::size_t from = 0;;) {
        std::size_t comma = rest.find(',', from);
        parts.push_back(rest.substr(from, comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    long value = 0;
    if (parts.size() != 5)
        return false;
    for (const std::string& part : parts)
        if (!WholeNumber(part, &value))
            return false;
    // Fields are appended only after all five pass, so a bad mask adds nothing.
    fields->insert(fields->end(), parts.begin(), parts.end());
    return true;
}

int usage(const char* text) {
    std::fprintf(stderr, "qbcall: %s\n", text);
    return kExitUsage;
}

int runMask(const Options& options) {
    const auto& a = options.args;
    long first = 0, last = 0;
    if (a.size() < 4 || !WholeNumber(a[1], &first) || !WholeNumber(a[2], &last))
        return usage("usage: qbcall mask PDF FIRST LAST CODE:L,T,R,B...");
    if (first < 1 || (last < 1 && last != -1))
        return usage("FIRST and LAST are page numbers from 1 (LAST -1: the last page)");
    // FIRST 2 and LAST 5 go out as 1 and 4. The fifth field is the mask count, which is the number
    // of arguments after the first three.
    Options call = options;
    // A failure report names LAST, or FIRST when LAST is -1.
    call.page = last == -1 ? first : last;
    // The command counts pages from 0; -1 stays the last page.
    call.args = {AbsolutePath(a[0]), std::to_string(first - 1),
                 std::to_string(last == -1 ? -1 : last - 1), "1", std::to_string(a.size() - 3)};
    for (std::size_t i = 3; i < a.size(); ++i)
        if (!maskFields(a[i], &call.args))
            return usage(
                ("a mask is CODE:LEFT,TOP,RIGHT,BOTTOM in whole points, not \"" + a[i] + "\"")
                    .c_str());
    return RunNumberedCall(call, +Command::DrawMasks);
}

int runRemoveStamps(const Options& options) {
    const auto& a = options.args;
    if (a.empty() || a.size() > 2)
        return usage("usage: qbcall remove-stamps PDF [TAG]");
    Options call = options;
    call.args[0] = AbsolutePath(a[0]);
    // With a TAG the fields are PDF and TAG for the tagged-content removal; without one, PDF alone
    // goes to the page-number removal.
    return RunNumberedCall(call, a.size() == 2 ? +Command::RemoveTaggedContent
                                               : +Command::RemovePageNumbers);
}

} // namespace

// Returns false, with *exitCode untouched, for any other command.
bool RunStampVerb(const Options& options, int* exitCode) {
    if (options.command == "mask")
        *exitCode = runMask(options);
    else if (options.command == "remove-stamps")
        *exitCode = runRemoveStamps(options);
    else
        return false;
    return true;
}

} // namespace qbcall
