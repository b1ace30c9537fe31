/*
 * Writes, reads and undoes the journal of a copy step. JournalWriter::Open creates the journal
 * exclusively. It writes a header line and an owner line that names this process by id and start
 * time. Append then adds one "kind path" line per change, before that change is made. ReadJournal
 * parses the same format back and rejects anything Append would not have written. OwnerRuns checks
 * the owner against the live process table. UndoChanges walks the changes newest first and
 * restores files from the backup folder's kept copies.
 */
#include "change_journal.h"

#include "file_copy.h"

#include "platform/process_list.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qbupdate {
namespace {

// The first line of every journal; ReadJournal rejects a file whose first line differs.
constexpr const char* kHeader = "qbupdate journal 1";
// Far more than the few changes of one update.
constexpr size_t kMaxJournalBytes = 64 * 1024;

struct KindName {
    ChangeKind kind;
    const char* name;
};
// One table serves both directions, so a name that Append writes always parses back to the same
// kind in ReadJournal.
constexpr KindName kKindNames[] = {{ChangeKind::NewFile, "new"},
                                   {ChangeKind::Replaced, "replaced"},
                                   {ChangeKind::Deleted, "deleted"},
                                   {ChangeKind::NewFolder, "folder"}};

const char* nameOf(ChangeKind kind) {
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind)
            return entry.name;
    // Only reached for a kind missing from the table; kindNamed would not accept the resulting
    // line, so ReadJournal rejects such a journal.
    return "";
}

std::optional<ChangeKind> kindNamed(const std::string& name) {
    for (const KindName& entry : kKindNames)
        if (name == entry.name)
            return entry.kind;
    return std::nullopt;
}

// A path below the installation folder, and nothing else.
bool staysInside(const std::string& relative) {
    // Empty and absolute paths are refused; every part between slashes must then be a real name,
    // so "a/../b", "./a" and "a//b" all fail.
    if (relative.empty() || relative[0] == '/')
        return false;
    std::istringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    // getline yields no empty part for a trailing slash ("a/" gives only "a"), so that case is
    // checked separately.
    return relative.back() != '/';
}

// The start time lets OwnerRuns tell this process from a later one that reuses the id; if it
// cannot be read, no journal is opened.
std::optional<JournalOwner> thisProcess() {
    auto status = qb::ReadProcessStatus(::getpid());
    if (!status)
        return std::nullopt;
    return JournalOwner{::getpid(), status->startTime};
}

// Any lstat failure other than ENOENT fails; rename replaces whatever now sits at the target in
// one step.
bool putBack(const std::string& kept, const std::string& target) {
    struct stat st;
    if (::lstat(kept.c_str(), &st) != 0)
        return errno == ENOENT; // never kept: the change was not made
    return ::rename(kept.c_str(), target.c_str()) == 0;
}

} // namespace

bool JournalWriter::Open(const std::string& backupFolder) {
    auto owner = thisProcess();
    if (!owner)
        return false;
    // O_EXCL makes Open fail when a journal already exists in the folder, so two writers never
    // share one; O_APPEND keeps each line at the end.
    fd_.emplace(::open((backupFolder + "/" + kJournalFile).c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    const std::string header = std::string(kHeader) + "\nowner " + std::to_string(owner->pid) +
                               " " + std::to_string(owner->startTime) + "\n";
    return *fd_ && qb::WriteAll(fd_->get(), header.data(), header.size());
}

bool JournalWriter::Append(const Change& change) {
    // For example, a Replaced change of "bin/tool" is written as "replaced bin/tool".
    const std::string line = std::string(nameOf(change.kind)) + " " + change.relative + "\n";
    // False before Open or after a failed open, so the caller never makes a change that was not
    // recorded.
    return fd_ && *fd_ && qb::WriteAll(fd_->get(), line.data(), line.size());
}

std::optional<Journal> ReadJournal(const std::string& backupFolder) {
    auto text = qb::ReadWholeFile(backupFolder + "/" + kJournalFile, kMaxJournalBytes);
    if (!text)
        return std::nullopt;
    text->resize(text->rfind('\n') + 1); // npos + 1: nothing complete
    std::istringstream lines(*text);
    std::string line;
    Journal journal;
    // The owner line must follow the header; a journal holding only the header is rejected.
    if (!std::getline(lines, line) || line != kHeader || !std::getline(lines, line))
        return std::nullopt;
    std::istringstream owner(line);
    std::string word;
    // Expects "owner <pid> <startTime>", as Open writes it.
    if (!(owner >> word >> journal.owner.pid >> journal.owner.startTime) || word != "owner")
        return std::nullopt;
    while (std::getline(lines, line)) {
        // For "new a/b", blank is 3, the kind is "new" and the path is "a/b".
        size_t blank = line.find(' ');
        auto kind = kindNamed(line.substr(0, blank));
        // One bad line rejects the whole journal rather than being skipped, so UndoChanges never
        // gets an unchecked path.
        if (blank == std::string::npos || !kind || !staysInside(line.substr(blank + 1)))
            return std::nullopt;
        journal.changes.push_back({*kind, line.substr(blank + 1)});
    }
    return journal;
}

// The same id with a different start time is a reused id; state 'Z' or 'X' is a process that has
// ended.
bool OwnerRuns(const JournalOwner& owner) {
    auto status = qb::ReadProcessStatus(owner.pid);
    return status && status->startTime == owner.startTime && status->state != 'Z' &&
           status->state != 'X';
}

bool UndoChanges(const std::string& installFolder, const std::string& backupFolder,
                 const std::vector<Change>& changes) {
    bool restored = true;
    // Newest first, so a file created inside a new folder is removed before rmdir is tried on that
    // folder.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        const std::string target = installFolder + change->relative;
        switch (change->kind) {
        // Either the file or its partial copy may be missing; unlink errors are ignored.
        case ChangeKind::NewFile:
            ::unlink(target.c_str());
            ::unlink((target + kPartialCopySuffix).c_str());
            break;
        case ChangeKind::Replaced:
            ::unlink((target + kPartialCopySuffix).c_str());
            if (!putBack(backupFolder + "/" + kKeptFolder + "/" + change->relative, target))
                restored = false;
            break;
        case ChangeKind::Deleted:
            if (!putBack(backupFolder + "/" + kKeptFolder + "/" + change->relative, target))
                restored = false;
            break;
        // rmdir only removes an empty folder, and a failure here does not change the result.
        case ChangeKind::NewFolder:
            ::rmdir(target.c_str());
            break;
        }
    }
    // Only a failed putBack makes this false.
    return restored;
}

} // namespace qbupdate
