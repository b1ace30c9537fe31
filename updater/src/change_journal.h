// The journal of a copy step, kept in its backup folder: which process runs the step, and each
// change, written before the change is made. What was done can so be undone by the same run or,
// when that died, by the next one.
#pragma once

#include "platform/file_io.h"

#include <optional>
#include <string>
#include <vector>

namespace qbupdate {

enum class ChangeKind { NewFile, Replaced, Deleted, NewFolder };

struct Change {
    ChangeKind kind;
    std::string relative; // below the installation folder, "/" between parts
};

// The process that writes a journal; its start time tells a reused process id apart.
struct JournalOwner {
    int pid = 0;
    unsigned long long startTime = 0;
};

struct Journal {
    JournalOwner owner;
    std::vector<Change> changes;
};

// Inside a backup folder: the journal, and the folder that keeps replaced and deleted files under
// their relative paths.
constexpr const char* kJournalFile = "journal";
constexpr const char* kKeptFolder = "files";

class JournalWriter {
public:
    // Creates the journal in `backupFolder`, naming this process as its owner.
    bool Open(const std::string& backupFolder);
    // Adds a change; false when it could not be written (the change must then not be made).
    bool Append(const Change& change);
    void Close() { fd_.reset(); }

private:
    std::optional<qb::UniqueFd> fd_;
};

// The journal of a backup folder. Empty when there is none, or it is not one of ours (a line we
// do not write, a path that would leave the installation). A last line without its end is a
// change that was never made and is left out.
std::optional<Journal> ReadJournal(const std::string& backupFolder);

// Whether the process that wrote a journal still runs.
bool OwnerRuns(const JournalOwner& owner);

// Undoes `changes` in reverse order: new files, partial copies and new folders are removed,
// kept files are put back. Changes that were recorded but never made are passed over.
// False when a kept file could not be put back.
bool UndoChanges(const std::string& installFolder, const std::string& backupFolder,
                 const std::vector<Change>& changes);

} // namespace qbupdate
