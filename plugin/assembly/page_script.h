// The editing script of one source file of an assembled document: fields of six characters,
// either a number (a range's first page, then its page count in the next field) or a command
// whose first character counts: "D" deletes the current range from the source (in memory),
// "I" inserts what the source has now, "E" ends the script.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qbsupport {

enum class ScriptAction { Delete, Insert };

struct ScriptStep {
    ScriptAction action = ScriptAction::Insert;
    // The range a deletion removes: first .. first + count - 1 (-1 and -1 before any range).
    int32_t first = -1;
    int32_t count = -1;
};

constexpr std::size_t kScriptFieldSize = 6;

// The steps of the script, in order. The end field is looked for after each command and each
// range, not in the first field. False (with the steps so far) when the text ends before an
// end field does, or a range lacks its count: the field never reads past its own text.
bool ParsePageScript(std::string_view script, std::vector<ScriptStep>* steps);

} // namespace qbsupport
