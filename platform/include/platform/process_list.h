// The running processes, read from /proc: each one's program file and the first word of its
// command line (a Windows program run under a compatibility layer shows there as "C:\...\QB.exe").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct ProcessImage {
    int pid = 0;
    std::string exePath;     // target of /proc/<pid>/exe; empty when not ours to read
    std::string commandName; // first word of /proc/<pid>/cmdline; empty for kernel threads
};

// Empty when /proc cannot be read.
std::optional<std::vector<ProcessImage>> ListProcesses();

// What /proc/<pid>/stat says of a process, readable for every process.
struct ProcessStatus {
    char state = '?';                 // 'R', 'S', 'Z' (exited, not yet reaped), ...
    bool kernelThread = false;        // holds no files of its own
    unsigned long long startTime = 0; // clock ticks after boot; tells a reused pid apart
};

// Empty when the process does not exist (or its status cannot be read).
std::optional<ProcessStatus> ReadProcessStatus(int pid);

// The file-name part of a path with "/" or "\" separators.
std::string_view ImageFileName(std::string_view path);

} // namespace qb
