/*
 * Implements CopyTransaction on top of JournalWriter and UndoChanges. Begin makes a fresh backup
 * folder inside the installation and opens its journal. Each later change is recorded first, in
 * the journal file and in changes_, and only then made. A deleted or replaced file is kept under
 * the backup folder. Commit drops the record and the folder. Rollback undoes changes_ in reverse;
 * the destructor runs it when neither Commit nor Rollback ran. The changing calls do nothing while
 * no transaction is open.
 */
#include "copy_transaction.h"

#include "file_copy.h"

#include "platform/file_attributes.h"
#include "platform/sinks.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qbupdate {
namespace fs = std::filesystem;

void RemoveBackupFolder(const std::string& backupFolder) {
    ::unlink((backupFolder + "/" + kJournalFile).c_str());
    std::error_code error;
    // Errors are ignored; whatever could not be removed simply stays.
    fs::remove_all(backupFolder, error);
}

CopyTransaction::CopyTransaction(std::string installFolder) : install_(std::move(installFolder)) {}

CopyTransaction::~CopyTransaction() {
    if (open_)
        Rollback();
}

bool CopyTransaction::Begin() {
    // install_ ends with "/", so the folder sits directly in the installation; mkdtemp replaces
    // the six X's in place.
    std::string pattern = install_ + kBackupPrefix + "XXXXXX";
    if (!::mkdtemp(&pattern[0]))
        return false;
    backup_ = pattern;
    // When the journal cannot be opened, the new folder is removed again and open_ stays false.
    if (!journal_.Open(backup_)) {
        RemoveBackupFolder(backup_);
        return false;
    }
    changes_.clear();
    open_ = true;
    return true;
}

bool CopyTransaction::record(ChangeKind kind, const std::string& relative) {
    // The journal is written before changes_ grows; on failure neither holds the change, and the
    // caller must not make it.
    if (!journal_.Append({kind, relative}))
        return false;
    changes_.push_back({kind, relative});
    return true;
}

bool CopyTransaction::prepareKeptFolder(const std::string& relative) const {
    std::error_code error;
    // Creates the parents of the kept path: for "a/b.txt" that is <backup>/files/a.
    fs::create_directories(fs::path(kept(relative)).parent_path(), error);
    return !error;
}

bool CopyTransaction::Delete(const std::string& relative) {
    auto attributes = qb::GetFileAttributes(installed(relative));
    // A missing file, a read-only file or a folder is refused before anything is recorded.
    if (!open_ || !attributes ||
        (*attributes & (qb::FILE_ATTRIBUTE_READONLY | qb::FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    // If the rename fails after recording, the Deleted entry stays; on rollback putBack finds no
    // kept file and passes over it.
    return prepareKeptFolder(relative) && record(ChangeKind::Deleted, relative) &&
           ::rename(installed(relative).c_str(), kept(relative).c_str()) == 0;
}

void CopyTransaction::CreateFolders(const std::string& relativeFolder) {
    if (!open_)
        return;
    std::string partial;
    // For "a/b/c" this visits "a", "a/b" and "a/b/c"; existing entries are skipped, and the result
    // of mkdir is not checked.
    for (const fs::path& part : fs::path(relativeFolder)) {
        if (part.empty())
            continue;
        partial = partial.empty() ? part.string() : partial + "/" + part.string();
        struct stat st;
        if (::lstat(installed(partial).c_str(), &st) == 0)
            continue;
        // Unrecorded, it is not made; the copy into it then fails and is undone.
        if (!record(ChangeKind::NewFolder, partial))
            return;
        ::mkdir(installed(partial).c_str(), 0755);
    }
}

bool CopyTransaction::CopyIfNewer(const std::string& source, const std::string& relative) {
    if (!open_)
        return false;
    const std::string target = installed(relative);
    auto sourceAge = qb::FileAge(source);
    auto targetAge = qb::FileAge(target);
    // A missing target is recorded as NewFile before the copy, so rollback removes the file and
    // any partial copy.
    if (!targetAge)
        return record(ChangeKind::NewFile, relative) && CopyFileKeepingTime(source, target);
    if (!sourceAge)
        return false;
    // A source that is not newer needs no copy and counts as success.
    if (*sourceAge <= *targetAge)
        return true;
    // Keep the old file under a second name, then replace it in one rename.
    if (!prepareKeptFolder(relative) || !record(ChangeKind::Replaced, relative) ||
        ::link(target.c_str(), kept(relative).c_str()) != 0)
        return false;
    // link made the kept path a second name of the old file, and the copy renames a new file over
    // the target, so the kept copy keeps the old contents. On failure only the link is dropped;
    // the Replaced entry then finds no kept file on rollback.
    if (!CopyFileKeepingTime(source, target)) {
        ::unlink(kept(relative).c_str());
        return false;
    }
    return true;
}

void CopyTransaction::Commit() {
    if (!open_)
        return;
    // Cleared first, so the destructor does nothing afterwards.
    open_ = false;
    changes_.clear();
    journal_.Close();
    RemoveBackupFolder(backup_);
}

bool CopyTransaction::Rollback() {
    if (!open_)
        return true;
    open_ = false;
    journal_.Close();
    bool restored = UndoChanges(install_, backup_, changes_);
    changes_.clear();
    // The backup folder is removed only when every kept file was put back.
    if (restored)
        RemoveBackupFolder(backup_);
    else
        qb::OutputDebugString("qbupdate: files that could not be put back are kept in " + backup_ +
                              "\n");
    return restored;
}

} // namespace qbupdate
