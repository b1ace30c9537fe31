/*
 * Decides whether a program runs by comparing a file name with the file-name part of each
 * process's image path or command name. Both sides are lower-cased, and the listed names are also
 * trimmed.
 */
#include "process_check.h"

#include "update_error.h"

#include "platform/process_list.h"

namespace qbupdate {
namespace {

// Only ASCII A to Z are folded; other bytes pass unchanged.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Trims spaces only; a text of nothing but spaces becomes empty.
std::string trimmedLower(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return lower(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

} // namespace

std::vector<std::string> RunningImageNames() {
    auto processes = qb::ListProcesses();
    if (!processes)
        throw UpdateError("未対応のプラットフォームです。");
    std::vector<std::string> names;
    for (const qb::ProcessImage& process : *processes) {
        if (!process.exePath.empty())
            names.push_back(trimmedLower(process.exePath));
        // The command name is added only when it names a different file from the executable path,
        // so an ordinary process adds one entry.
        if (!process.commandName.empty() &&
            qb::ImageFileName(process.commandName) != qb::ImageFileName(process.exePath))
            names.push_back(trimmedLower(process.commandName));
    }
    return names;
}

bool IsProcessRunning(const std::string& fileName) {
    const std::string wanted = lower(fileName);
    for (const std::string& name : RunningImageNames())
        if (lower(std::string(qb::ImageFileName(name))) == wanted)
            return true;
    return false;
}

} // namespace qbupdate
