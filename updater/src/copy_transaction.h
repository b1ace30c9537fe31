// The copy step made transactional: every file it deletes or replaces is first kept in a backup
// folder beside the installation. Rollback puts the kept files back and removes new files and
// folders; Commit drops the backups. Nothing of the installation is lost either way, and if the
// program dies half-way the kept files are still in the backup folder.
#pragma once

#include <string>
#include <vector>

namespace qbupdate {

class CopyTransaction {
public:
    // `installFolder` ends with "/"; relative paths below use "/".
    explicit CopyTransaction(std::string installFolder);
    CopyTransaction(const CopyTransaction&) = delete;
    CopyTransaction& operator=(const CopyTransaction&) = delete;
    // Rolls back when neither Commit nor Rollback ran.
    ~CopyTransaction();

    // Creates the backup folder; false (and nothing changed) when it cannot.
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
    // back; the backup folder then stays, so that nothing is lost.
    bool Rollback();

    const std::string& backupFolder() const { return backup_; }

private:
    enum class Kind { NewFile, Replaced, Deleted, NewFolder };
    struct Change {
        Kind kind;
        std::string relative;
    };
    std::string installed(const std::string& relative) const { return install_ + relative; }
    std::string kept(const std::string& relative) const { return backup_ + "/" + relative; }
    bool prepareKeptFolder(const std::string& relative) const;

    std::string install_;
    std::string backup_;
    std::vector<Change> changes_;
    bool open_ = false;
};

} // namespace qbupdate
