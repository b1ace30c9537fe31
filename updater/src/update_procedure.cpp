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

bool isHidden(const std::string& path) {
    auto attributes = qb::GetFileAttributes(path);
    return !attributes || (*attributes & qb::FILE_ATTRIBUTE_HIDDEN);
}

std::string folderOf(const std::string& relative) {
    return relative.substr(0, relative.rfind('/'));
}

std::vector<std::string> copiedFiles() {
    std::vector<std::string> files;
    for (const CopyEntry& entry : kCopyList)
        files.push_back(entry.file);
    return files;
}

void showMessage(uint32_t id) {
    ShowUpdateMessage(LoadMessage(id), id == kMsgUpdateSucceeded ? qb::MessageIcon::Information
                                                                 : qb::MessageIcon::Error);
}

class UpdateProcedure {
public:
    explicit UpdateProcedure(const UpdateSettings& settings) : settings_(settings) {}

    // Ends with the message that reports the outcome.
    void run() { showMessage(outcome()); }

private:
    uint32_t outcome();
    uint32_t checkRequiredFiles() const;
    bool copyStep();

    const UpdateSettings& settings_;
    std::string installFolder_;
    std::string readmePath_;
};

uint32_t UpdateProcedure::outcome() {
    auto key =
        qb::RegistryKey::Open(qb::RegistryRoot::LocalMachine, kProductKey, settings_.registryPath);
    installFolder_ = (key ? key->ReadString(kInstallFolderValue) : std::string()) + "/";
    if (!key || !isFolder(installFolder_))
        return kMsgNotInstalled;

    // Before anything else: an earlier run that died mid-copy is undone.
    switch (RecoverDiedRuns(installFolder_, copiedFiles())) {
    case Leftovers::Clean:
        break;
    case Leftovers::OtherRunActive:
        return kMsgFilesInUse;
    case Leftovers::NotRestored:
        return kMsgUpdateFailed;
    }

    if (uint32_t refusal = checkRequiredFiles())
        return refusal;
    if (VersionNumber(FileVersionText(installFolder_ + kProductProgram)) > kHighestUpdatableVersion)
        return kMsgNewerInstalled;
    if (IsProcessRunning(kProductProcess))
        return kMsgProductRunning;

    // Never Windows NT 4 here, so the process-listing library needs no copying first.
    if (!copyStep())
        return kMsgUpdateFailed;
    settings_.openDocument(readmePath_);
    return kMsgUpdateSucceeded;
}

// Three passes over the list, each stopping at the first file that fails it; 0 when all pass.
uint32_t UpdateProcedure::checkRequiredFiles() const {
    for (const char* file : kRequiredFiles)
        if (!exists(installFolder_ + file))
            return kMsgNotInstalled;
    for (const char* file : kRequiredFiles)
        if (!qb::CanOpenExclusive(installFolder_ + file))
            return kMsgFilesInUse;
    for (const char* file : kRequiredFiles)
        if (isHidden(installFolder_ + file))
            return kMsgFilesInUse;
    return 0;
}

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

UpdateSettings UpdateSettings::Defaults(const char* argv0) {
    return UpdateSettings{qb::RegistryFilePath(), OwnProgramFolder(argv0), qb::ShellOpen};
}

int RunUpdate(const UpdateSettings& settings) {
    try {
        UpdateProcedure(settings).run();
        return 0;
    } catch (const std::exception& error) {
        qb::ShowMessageBox(LoadMessage(kMsgTitle), error.what(), qb::MessageIcon::Error);
        return 1;
    }
}

} // namespace qbupdate
