/*
 * Runs the update as a chain of steps, each returning an Outcome whose id is zero to go on. The
 * steps find the installation, undo a died earlier run, check the required files, the version and
 * whether the product runs, then copy inside a CopyTransaction. run shows the first non-zero
 * outcome with its detail line and maps it to an exit code. RunUpdate turns any escaping
 * std::exception into a message box and exit code 1.
 */
#include "update_procedure.h"

#include "copy_transaction.h"
#include "died_run_recovery.h"
#include "installation_files.h"
#include "messages.h"
#include "process_check.h"
#include "program_folder.h"
#include "version_check.h"

#include "platform/exclusive_open.h"
#include "platform/file_attributes.h"
#include "platform/registry.h"
#include "platform/shell.h"

#include <exception>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qbupdate {
namespace {

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Attributes that cannot be read count as hidden.
bool isHidden(const std::string& path) {
    auto attributes = qb::GetFileAttributes(path);
    return !attributes || (*attributes & qb::FILE_ATTRIBUTE_HIDDEN);
}

// "AcroPlugin/Plexi.dll" gives "AcroPlugin". It is used only for createFolder entries, each of
// which holds a "/".
std::string folderOf(const std::string& relative) {
    return relative.substr(0, relative.rfind('/'));
}

// The relative paths RecoverDiedRuns is told about, in kCopyList order.
std::vector<std::string> copiedFiles() {
    std::vector<std::string> files;
    for (const CopyEntry& entry : kCopyList)
        files.push_back(entry.file);
    return files;
}

// The message that reports the outcome, and a second line saying what it is about.
struct Outcome {
    // Zero means the step passed and the next one runs.
    uint32_t id = 0;
    std::string detail;
};

Outcome about(uint32_t id, uint32_t detailId, const std::string& subject) {
    return Outcome{id, FormatMessage(detailId, subject)};
}

// Only kMsgUpdateFailed gives 1, the same code RunUpdate uses for an escaping exception.
int exitCode(uint32_t id) {
    if (id == kMsgUpdateSucceeded)
        return 0;
    return id == kMsgUpdateFailed ? 1 : 2; // 2: refused before anything changed
}

class UpdateProcedure {
public:
    // Holds a reference: RunUpdate builds and runs the procedure within one expression, so the
    // caller's settings outlive it.
    explicit UpdateProcedure(const UpdateSettings& settings) : settings_(settings) {}

    // Ends with the message that reports the outcome; returns the exit code.
    int run() {
        // The detail becomes a second line only when it is not empty.
        Outcome result = outcome();
        std::string text = LoadMessage(result.id);
        if (!result.detail.empty())
            text += "\n" + result.detail;
        ShowUpdateMessage(text, result.id == kMsgUpdateSucceeded ? qb::MessageIcon::Information
                                                                 : qb::MessageIcon::Error);
        return exitCode(result.id);
    }

private:
    Outcome outcome();
    Outcome findInstallation();
    Outcome checkRequiredFiles() const;
    Outcome checkVersion() const;
    bool copyStep();

    const UpdateSettings& settings_;
    std::string installFolder_;
    std::string readmePath_;
};

Outcome UpdateProcedure::outcome() {
    if (Outcome refusal = findInstallation(); refusal.id)
        return refusal;
    // Built once here, because both a recovery that fails to restore and a failed copy report it.
    Outcome failed = about(kMsgUpdateFailed, kMsgInstallFolder, installFolder_);

    // Before anything else: an earlier run that died mid-copy is undone.
    switch (RecoverDiedRuns(installFolder_, copiedFiles())) {
    case Leftovers::Clean:
        break;
    // A run still active elsewhere is reported as files in use, and nothing is checked or copied.
    case Leftovers::OtherRunActive:
        return about(kMsgFilesInUse, kMsgInstallFolder, installFolder_);
    case Leftovers::NotRestored:
        return failed;
    }

    // The required files are checked first, so QB.exe is known to exist when its version is read
    // below.
    if (Outcome refusal = checkRequiredFiles(); refusal.id)
        return refusal;
    if (Outcome refusal = checkVersion(); refusal.id)
        return refusal;
    if (IsProcessRunning(kProductProcess))
        return about(kMsgProductRunning, kMsgProgramRunning, kProductProgram);

    // Never Windows NT 4 here, so the process-listing library needs no copying first.
    if (!copyStep())
        return failed;
    // copyStep set readmePath_, because kReadme is in kCopyList.
    settings_.openDocument(readmePath_);
    return about(kMsgUpdateSucceeded, kMsgInstallFolder, installFolder_);
}

// The three ways of not finding an installation are told apart: no registry file, one that is
// not a registry file or names no folder, and a folder that is gone.
Outcome UpdateProcedure::findInstallation() {
    const std::string& registry = settings_.registryPath;
    if (!exists(registry))
        return about(kMsgNotInstalled, kMsgNoRegistry, registry);
    if (!qb::RegistryFile::Load(registry))
        return about(kMsgNotInstalled, kMsgRegistryUnreadable, registry);
    auto key = qb::RegistryKey::Open(qb::RegistryRoot::LocalMachine, kProductKey, registry);
    std::string folder = key ? key->ReadString(kInstallFolderValue) : std::string();
    if (folder.empty())
        return about(kMsgNotInstalled, kMsgNoInstallFolderEntry, registry);
    // The slash is added before the folder check, but the refusal below names the folder without
    // it.
    installFolder_ = folder + "/";
    if (!isFolder(installFolder_))
        return about(kMsgNotInstalled, kMsgNoInstallFolder, folder);
    return {};
}

// Three passes over the list, each stopping at the first file that fails it; no id when all pass.
Outcome UpdateProcedure::checkRequiredFiles() const {
    for (const char* file : kRequiredFiles)
        if (!exists(installFolder_ + file))
            return about(kMsgNotInstalled, kMsgFileMissing, installFolder_ + file);
    for (const char* file : kRequiredFiles)
        if (!qb::CanOpenExclusive(installFolder_ + file))
            return about(kMsgFilesInUse, kMsgFileBusy, installFolder_ + file);
    for (const char* file : kRequiredFiles)
        if (isHidden(installFolder_ + file))
            return about(kMsgFilesInUse, kMsgFileBusy, installFolder_ + file);
    return {};
}

// A program without version information cannot be placed; it is not updated.
Outcome UpdateProcedure::checkVersion() const {
    const std::string program = installFolder_ + kProductProgram;
    const std::string version = FileVersionText(program);
    if (version.empty())
        return about(kMsgNotInstalled, kMsgNoVersion, program);
    if (VersionNumber(version) > kHighestUpdatableVersion)
        return about(kMsgNewerInstalled, kMsgInstalledVersion, version + " (" + program + ")");
    return {};
}

// Absent obsolete files are skipped, not failures. The first failed delete or copy calls Rollback
// and returns false, and Commit runs only after every entry has succeeded.
bool UpdateProcedure::copyStep() {
    CopyTransaction transaction(installFolder_);
    if (!transaction.Begin())
        return false;
    for (const char* file : kObsoleteFiles)
        if (exists(installFolder_ + file) && !transaction.Delete(file)) {
            transaction.Rollback();
            return false;
        }
    for (const CopyEntry& entry : kCopyList) {
        // The destination folders are created before the copy that lands in them.
        if (entry.createFolder)
            transaction.CreateFolders(folderOf(entry.file));
        if (!transaction.CopyIfNewer(settings_.updateFolder + entry.file, entry.file)) {
            transaction.Rollback();
            return false;
        }
        if (std::string(entry.file) == kReadme)
            readmePath_ = installFolder_ + kReadme;
    }
    transaction.Commit();
    return true;
}

} // namespace

// Uses the registry file in use, the folder the updater was started from, and the shell's open
// action.
UpdateSettings UpdateSettings::Defaults(const char* argv0) {
    return UpdateSettings{qb::RegistryFilePath(), OwnProgramFolder(argv0), qb::ShellOpen};
}

int RunUpdate(const UpdateSettings& settings) {
    try {
        return UpdateProcedure(settings).run();
    } catch (const std::exception& error) {
        // An UpdateError or any other std::exception ends the run with its text under the title
        // and exit code 1.
        qb::ShowMessageBox(LoadMessage(kMsgTitle), error.what(), qb::MessageIcon::Error);
        return 1;
    }
}

} // namespace qbupdate
