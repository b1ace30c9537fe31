/*
 * Runs the whole product update from the form's show event. It reads the installation folder from
 * the registry and refuses with a message unless every required file exists, opens exclusively and
 * is not hidden, the installed program is not too new and the product is not running. Only then
 * does it delete obsolete files and copy the new ones inside one CopyTransaction. Each path
 * through runUpdate shows one message, and FormShow then terminates the application.
 */
#include "form1.h"

#include "copy_transaction.h"
#include "messages.h"
#include "utils.h"

#include "platform/file_attributes.h"
#include "platform/registry.h"
#include "platform/shell.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace qbupdate {
namespace {

const char* const kProductKey = "Software\\Korv\\SheetlineQuillboard";
const char* const kReadme = "はじめにお読み下さい.txt";

const char* const kRequiredFiles[] = {
    "ユーザーズマニュアル.pdf",
    kReadme,
    "QB.exe",
    "QB.chm",
    "Plexi.dll",
    "slqSupport.dll",
    "kSupport.dll",
    "AcroPlugin/Plexi.dll",
    "AcroPlugin/Acrobat/4x/qbsupport.Api",
    "AcroPlugin/Acrobat/5x/qbsupport.Api",
};

const char* const kObsoleteFiles[] = {"picbind.dll", "kPdfCore.dll"};

// One file brought from the update folder; createFolder marks entries whose destination subfolder
// may not exist yet.
struct CopyEntry {
    const char* file;
    bool createFolder;
};

const CopyEntry kCopyList[] = {
    {"ユーザーズマニュアル.pdf", false},
    {"AcroPlugin/Acrobat/6x/qbsupport.Api", true},
    {kReadme, false},
    {"QB.chm", false},
    {"Plexi.dll", false},
    {"AcroPlugin/Plexi.dll", true},
    {"AcroPlugin/Acrobat/4x/qbsupport.Api", true},
    {"AcroPlugin/Acrobat/5x/qbsupport.Api", true},
};

// Highest version the update applies to: 1.0.1.0 with its dots removed.
constexpr int kHighestUpdatableVersion = 1010;

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Attributes that cannot be read count as hidden, so such a file stops the update as in use.
bool isHidden(const std::string& path) {
    auto attributes = qb::GetFileAttributes(path);
    return !attributes || (*attributes & qb::FILE_ATTRIBUTE_HIDDEN);
}

// Drops the last path part: "AcroPlugin/Acrobat/6x/qbsupport.Api" gives "AcroPlugin/Acrobat/6x".
// It is called only for entries flagged createFolder, and each of those holds a "/".
std::string folderOf(const std::string& relative) {
    return relative.substr(0, relative.rfind('/'));
}

} // namespace

UpdateSettings UpdateSettings::Defaults() {
    return UpdateSettings{qb::RegistryFilePath(), OwnProgramFolder(), qb::ShellOpen};
}

TForm1::TForm1(TApplication& application, UpdateSettings settings)
    : application_(application), settings_(std::move(settings)) {
    Caption = "Form1";
    ClientWidth = 204;
    ClientHeight = 101;
}

void TForm1::FormCreate() {
    application_.Title = LoadMessage(kMsgTitle);
}

// TApplication::Run calls FormCreate before this, so the title is loaded before any message box.
// An exception from runUpdate skips Terminate and is shown by Run.
void TForm1::FormShow() {
    runUpdate();
    application_.Terminate();
}

// Only the success message gets the information icon.
void TForm1::message(uint32_t id) {
    ShowMessageBox(application_, LoadMessage(id),
                   id == kMsgUpdateSucceeded ? qb::MessageIcon::Information
                                             : qb::MessageIcon::Error);
}

bool TForm1::runUpdate() {
    auto key =
        qb::RegistryKey::Open(qb::RegistryRoot::LocalMachine, kProductKey, settings_.registryPath);
    std::string installFolder = (key ? key->ReadString("InstallFolder") : std::string()) + "/";
    if (!key || !isFolder(installFolder)) {
        message(kMsgNotInstalled);
        return false;
    }

    // The passes are separate, so a missing file anywhere in the list is reported as not installed
    // even when an earlier file is also busy or hidden.
    for (const char* file : kRequiredFiles)
        if (!exists(installFolder + file)) {
            message(kMsgNotInstalled);
            return false;
        }
    for (const char* file : kRequiredFiles)
        if (!CanOpenExclusive(installFolder + file)) {
            message(kMsgFilesInUse);
            return false;
        }
    for (const char* file : kRequiredFiles)
        if (isHidden(installFolder + file)) {
            message(kMsgFilesInUse);
            return false;
        }

    std::string version = GetFileVersionNumber(installFolder + "QB.exe");
    version.erase(std::remove(version.begin(), version.end(), '.'), version.end());
    if (StrToInt(version) > kHighestUpdatableVersion) {
        message(kMsgNewerInstalled);
        return false;
    }

    if (IsProcessRunning("qb.exe")) {
        message(kMsgProductRunning);
        return false;
    }

    // Never Windows NT 4 here, so the process-listing library needs no copying first.
    if (copyStep(installFolder)) {
        settings_.openDocument(readmePath_);
        message(kMsgUpdateSucceeded);
        return true;
    }
    message(kMsgUpdateFailed);
    return false;
}

// Absent obsolete files are skipped. The first failed delete or copy calls Rollback and returns
// false, and Commit runs only after every entry has succeeded.
bool TForm1::copyStep(const std::string& installFolder) {
    CopyTransaction transaction(installFolder);
    if (!transaction.Begin())
        return false;
    for (const char* file : kObsoleteFiles)
        if (exists(installFolder + file) && !transaction.Delete(file)) {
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
        // kReadme is in kCopyList, so readmePath_ is always set when this returns true.
        if (std::string(entry.file) == kReadme)
            readmePath_ = installFolder + kReadme;
    }
    transaction.Commit();
    return true;
}

} // namespace qbupdate
