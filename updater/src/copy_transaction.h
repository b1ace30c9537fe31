// The copy step made transactional. Every file it deletes or replaces is first kept in a hidden
// backup folder inside the installation (the same file system, so keeping is a rename or a link;
// and writable by whoever may update the installation), and every change is written to the
// folder's journal before it is made. Rollback undoes the changes; Commit drops the backup. If
// the program dies half-way, the next run undoes them from the journal (see died_run_recovery.h).
#pragma once

#include "change_journal.h"

#include <string>
#include <vector>

namespace qbupdate {

// The backup folders' names inside the installation folder: this prefix and six characters.
constexpr const char* kBackupPrefix = ".qbupdate-backup-";

class CopyTransaction {
public:
    // `installFolder` ends with "/"; relative paths below use "/".
    explicit CopyTransaction(std::string installFolder);
    CopyTransaction(const CopyTransaction&) = delete;
    CopyTransaction& operator=(const CopyTransaction&) = delete;
    // Rolls back when neither Commit nor Rollback ran.
    ~CopyTransaction();

    // Creates the backup folder and its journal; false (and nothing changed) when it cannot.
    bool Begin();
    // Deletes a file of the installation, keeping it; a read-only file is refused.
    bool Delete(const std::string& relative);
    // Creates a folder of the installation with its missing parents; what is new is recorded.
    void CreateFolders(const std::string& relativeFolder);
    // CopyIfNewer from `source` to the installation's `relative`, keeping a replaced file.
    bool CopyIfNewer(const std::string& source, const std::string& relative);

    // Keeps the changes and removes the backup folder.
    void Commit();
    // Restores the installation as it was at Begin. False when a kept file could not be put
    // back; the backup folder and its journal then stay, so that nothing is lost and the next
    // run tries again.
    bool Rollback();

    const std::string& backupFolder() const { return backup_; }

private:
    std::string installed(const std::string& relative) const { return install_ + relative; }
    std::string kept(const std::string& relative) const {
        return backup_ + "/" + kKeptFolder + "/" + relative;
    }
    bool prepareKeptFolder(const std::string& relative) const;
    bool record(ChangeKind kind, const std::string& relative);

    std::string install_;
    std::string backup_;
    JournalWriter journal_;
    std::vector<Change> changes_;
    bool open_ = false;
};

// Removes a backup folder, its journal first: a folder without a journal has nothing to undo.
void RemoveBackupFolder(const std::string& backupFolder);

} // namespace qbupdate
