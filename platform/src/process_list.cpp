/*
 * Enumerates processes from /proc, reading each one's executable link and first command-line
 * argument, and parses selected fields of a process's stat file. ListProcesses treats every
 * numeric directory name as a pid; ReadProcessStatus skips the command name by finding the last
 * ')'.
 */
#include "platform/process_list.h"

#include "platform/file_io.h"

#include <climits>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace qb {
namespace {

std::string readLink(const std::string& path) {
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    // A length that fills the buffer may have been cut short, so it is treated as failure, like an
    // error.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
        return {};
    return std::string(target, static_cast<size_t>(length));
}

std::string firstWord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string word;
    // Arguments in cmdline are separated by NUL bytes, so reading up to the first one gives the
    // first argument; an unreadable or empty file yields an empty string.
    std::getline(in, word, '\0');
    return word.size() > PATH_MAX ? word.substr(0, PATH_MAX) : word;
}

} // namespace

std::optional<std::vector<ProcessImage>> ListProcesses() {
    DirHandle proc(opendir("/proc"));
    if (!proc)
        return std::nullopt;
    std::vector<ProcessImage> processes;
    while (dirent* entry = readdir(proc.get())) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Non-numeric names such as "self" are skipped; a process whose files cannot be read is
        // still listed, with empty path and name.
        if (*end != '\0' || pid <= 0 || pid > INT_MAX)
            continue;
        std::string folder = std::string("/proc/") + entry->d_name;
        ProcessImage image;
        image.pid = static_cast<int>(pid);
        image.exePath = readLink(folder + "/exe");
        image.commandName = firstWord(folder + "/cmdline");
        processes.push_back(std::move(image));
    }
    return processes;
}

std::optional<ProcessStatus> ReadProcessStatus(int pid) {
    auto text = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!text)
        return std::nullopt;
    // "pid (comm) state ppid ...": the command name may hold blanks and parentheses.
    size_t close = text->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text->substr(close + 1));
    ProcessStatus status;
    long long skipped = 0; // priority and nice may be negative
    unsigned long long flags = 0;
    // After ')', field 3 is the state, fields 4 to 8 are skipped, field 9 holds the flags, and 10
    // to 21 are skipped before start time at 22.
    fields >> status.state;
    for (int field = 4; field <= 8; ++field) // ppid, pgrp, session, tty, tpgid
        fields >> skipped;
    fields >> flags;
    for (int field = 10; field <= 21; ++field) // fault counts, times, priority, threads, ...
        fields >> skipped;
    fields >> status.startTime;
    // Any failed extraction, such as from a short line, fails the whole read.
    if (!fields)
        return std::nullopt;
    constexpr unsigned long long kKernelThreadFlag = 0x00200000; // PF_KTHREAD
    status.kernelThread = (flags & kKernelThreadFlag) != 0;
    return status;
}

std::string_view ImageFileName(std::string_view path) {
    // Both slash kinds count as separators; with neither, the whole path is returned.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace qb
