/*
 * Fills TEnumProcesses::Processes from the platform's process list. For each process it adds the
 * executable path and, when its image name differs, the command name. Both are trimmed of spaces
 * and lowercased.
 */
#include "enum_proc.h"

#include "platform/process_list.h"

namespace qbupdate {
namespace {

std::string trimmedLower(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // Only ASCII A–Z are lowered: "  Foo.EXE " gives "foo.exe".
    std::string result = text.substr(first, text.find_last_not_of(' ') - first + 1);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

} // namespace

void TEnumProcesses::Refresh() {
    Processes.Clear();
    EnumProcFs();
}

void TEnumProcesses::EnumProcFs() {
    auto processes = qb::ListProcesses();
    if (!processes)
        throw Exception("未対応のプラットフォームです。");
    for (const qb::ProcessImage& process : *processes) {
        if (!process.exePath.empty())
            Processes.Add(trimmedLower(process.exePath));
        // The command name is added only when its image name differs from the path's, so most
        // programs appear once.
        if (!process.commandName.empty() &&
            qb::ImageFileName(process.commandName) != qb::ImageFileName(process.exePath))
            Processes.Add(trimmedLower(process.commandName));
    }
}

} // namespace qbupdate
