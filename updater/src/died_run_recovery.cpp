/*
 * Finds backup folders left by earlier runs and undoes their changes. Every folder is checked
 * before any is touched: an unreadable journal or a living owner stops the whole call and changes
 * nothing. After that, partial copies of copiedFiles are removed, then each died run's changes are
 * undone and its folder removed.
 */
#include "died_run_recovery.h"

#include "change_journal.h"
#include "copy_transaction.h"
#include "file_copy.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbupdate {
namespace {

// Returns only entries that start with kBackupPrefix and are real folders; lstat does not follow a
// symbolic link. An unreadable installation folder gives none.
std::vector<std::string> backupFolders(const std::string& installFolder) {
    std::vector<std::string> folders;
    qb::DirHandle dir(opendir(installFolder.c_str()));
    if (!dir)
        return folders;
    const size_t prefixLength = std::strlen(kBackupPrefix);
    while (dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        struct stat st;
        if (name.compare(0, prefixLength, kBackupPrefix) == 0 &&
            ::lstat((installFolder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(installFolder + name);
    }
    return folders;
}

bool hasJournal(const std::string& backupFolder) {
    struct stat st;
    // A failure other than ENOENT counts as a journal, so the folder goes to ReadJournal and fails
    // as NotRestored instead of being removed unread.
    return ::lstat((backupFolder + "/" + kJournalFile).c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

Leftovers RecoverDiedRuns(const std::string& installFolder,
                          const std::vector<std::string>& copiedFiles) {
    const std::vector<std::string> folders = backupFolders(installFolder);
    std::vector<std::pair<std::string, Journal>> died;
    for (const std::string& folder : folders) {
        if (!hasJournal(folder)) {
            died.push_back({folder, Journal{}}); // dropped after success, or never begun
            continue;
        }
        auto journal = ReadJournal(folder);
        if (!journal)
            return Leftovers::NotRestored;
        if (OwnerRuns(journal->owner))
            return Leftovers::OtherRunActive;
        died.push_back({folder, *journal});
    }
    // Partial copies first: a new folder to be removed may hold one.
    for (const std::string& file : copiedFiles)
        ::unlink((installFolder + file + kPartialCopySuffix).c_str());
    // Stops at the first failed undo; that folder and any later ones stay for the next run.
    for (const auto& [folder, journal] : died) {
        if (!UndoChanges(installFolder, folder, journal.changes))
            return Leftovers::NotRestored;
        RemoveBackupFolder(folder);
    }
    return Leftovers::Clean;
}

} // namespace qbupdate
