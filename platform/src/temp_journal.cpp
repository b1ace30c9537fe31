/*
 * Keeps a journal so that temporaries left by a save that never finished can be removed later.
 * RecordTemporary writes one entry per temporary into the runtime dir's "temporaries"
 * subdirectory, named "<pid>-XXXXXX" and holding the temporary's name prefix plus a line break;
 * ForgetTemporary deletes that entry once the temporary is gone. RemoveStaleTemporaries reads the
 * entries of processes no longer alive, deletes the matching files beside each prefix, then the
 * entry. A failure to journal yields an empty entry, which ForgetTemporary ignores.
 */
#include "temp_journal.h"

#include "platform/file_io.h"
#include "platform/replace_file.h"
#include "platform/runtime_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb {
namespace {

constexpr const char* kJournalFolder = "temporaries";
constexpr std::size_t kRandomPart = 6; // the XXXXXX of a temporary's name
constexpr std::size_t kMaxEntry = 8192;

std::string journalFolder() {
    RuntimeDirResult folder = EnsureRuntimeSubdir(kJournalFolder);
    return folder.ok() ? folder.path : std::string();
}

// The pid an entry's name begins with; 0 when it does not.
int entryPid(const std::string& name) {
    char* end = nullptr;
    long pid = std::strtol(name.c_str(), &end, 10);
    // "4213-aB3xYz" gives 4213; ".", "abc", "4213" or "-5-x" give 0 and are skipped by the sweep.
    return end != name.c_str() && *end == '-' && pid > 0 && pid <= INT32_MAX ? static_cast<int>(pid)
                                                                             : 0;
}

bool processAlive(int pid) {
    // EPERM means a process with that pid exists under another user, so it counts as alive; any
    // other failure counts as ended.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Removes our regular files "<prefix>XXXXXX" left by process `pid`; how many went.
int removeTemporaries(const std::string& prefix, int pid) {
    std::string::size_type slash = prefix.rfind('/');
    if (slash == std::string::npos)
        return 0;
    std::string folder = slash == 0 ? "/" : prefix.substr(0, slash);
    std::string start = prefix.substr(slash + 1);
    // Only names of our pattern for that very process.
    if (start.empty() || start[0] != '.' || !endsWith(start, ".qbtmp-" + std::to_string(pid) + "-"))
        return 0;
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        // Exactly six characters must follow the start, as the random part adds.
        if (name.size() != start.size() + kRandomPart || name.compare(0, start.size(), start) != 0)
            continue;
        struct stat st {};
        int at = ::dirfd(dir.get());
        // Without following links, only regular files of the effective user are removed.
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::unlinkat(at, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace

std::string RecordTemporary(const std::string& prefix) {
    std::string folder = journalFolder();
    if (folder.empty())
        return {};
    std::string entry = folder + "/" + std::to_string(::getpid()) + "-XXXXXX";
    UniqueFd fd(::mkostemp(&entry[0], O_CLOEXEC));
    if (!fd)
        return {};
    std::string line = prefix + "\n";
    if (!WriteAll(fd.get(), line.data(), line.size()) || !fd.close()) {
        ::unlink(entry.c_str());
        return {};
    }
    return entry;
}

void ForgetTemporary(const std::string& entry) {
    if (!entry.empty())
        ::unlink(entry.c_str());
}

int RemoveStaleTemporaries() {
    std::string folder = journalFolder();
    if (folder.empty())
        return 0;
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        int pid = entryPid(name);
        if (pid == 0 || processAlive(pid))
            continue;
        std::string path = folder + "/" + name;
        std::optional<std::string> text = ReadWholeFile(path, kMaxEntry);
        // Only an entry ending in a line break is complete; an empty or cut-off one removes no
        // files, but the entry itself is still deleted.
        if (text && !text->empty() && text->back() == '\n')
            removed += removeTemporaries(text->substr(0, text->size() - 1), pid);
        ::unlink(path.c_str());
    }
    return removed;
}

} // namespace qb
