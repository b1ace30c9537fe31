/*
 * Builds a throwaway installation and update package for the updater tests, and runs the update
 * procedure against them. The constructor fills the installed folder with old copies of the
 * required files plus two obsolete ones, all dated kInstalledTime. It puts newer copies of the
 * copy list in the package, dated kPackageTime, and writes a registry file naming the installed
 * folder. Run swaps in sinks that record message boxes, beeps and opened paths, runs the update,
 * then puts the sinks back. Take and RootEntries let tests compare folders before and after.
 */
#include "fake_installation.h"

#include "messages.h"
#include "update_procedure.h"

#include "platform/shell.h"
#include "platform/sinks.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qbtest {
namespace fs = std::filesystem;

// The files that make up the installed release. QB.exe is written separately as a PE image
// carrying a version.
const std::vector<std::string>& FakeInstallation::RequiredFiles() {
    static const std::vector<std::string> files = {
        "ユーザーズマニュアル.pdf",
        "はじめにお読み下さい.txt",
        "QB.exe",
        "QB.chm",
        "Plexi.dll",
        "slqSupport.dll",
        "kSupport.dll",
        "AcroPlugin/Plexi.dll",
        "AcroPlugin/Acrobat/4x/qbsupport.Api",
        "AcroPlugin/Acrobat/5x/qbsupport.Api",
    };
    return files;
}

// The files the package carries. QB.exe, slqSupport.dll and kSupport.dll are not in it, while the
// 6x plugin appears only here.
const std::vector<std::string>& FakeInstallation::CopyList() {
    static const std::vector<std::string> files = {
        "ユーザーズマニュアル.pdf",
        "AcroPlugin/Acrobat/6x/qbsupport.Api",
        "はじめにお読み下さい.txt",
        "QB.chm",
        "Plexi.dll",
        "AcroPlugin/Plexi.dll",
        "AcroPlugin/Acrobat/4x/qbsupport.Api",
        "AcroPlugin/Acrobat/5x/qbsupport.Api",
    };
    return files;
}

FakeInstallation::FakeInstallation(PeVersion version) {
    char pattern[] = "/tmp/qb-update-XXXXXX";
    root = mkdtemp(pattern);
    install = root + "/Sheetline QuillBoard";
    package = root + "/package";
    registry = root + "/system.reg";
    fs::create_directories(install);
    fs::create_directories(package);
    for (const std::string& file : RequiredFiles())
        if (file != "QB.exe")
            WriteFile(install + "/" + file, "old " + file, kInstalledTime);
    // WritePeImage takes no time, so QB.exe's modification time is set here to match the other
    // installed files.
    WritePeImage(install + "/QB.exe", version);
    struct timespec times[2] = {{kInstalledTime, 0}, {kInstalledTime, 0}};
    utimensat(AT_FDCWD, (install + "/QB.exe").c_str(), times, 0);
    // These two files are in neither list and stand for obsolete files the installation still
    // holds.
    WriteFile(install + "/picbind.dll", "obsolete picbind", kInstalledTime);
    WriteFile(install + "/kPdfCore.dll", "obsolete core", kInstalledTime);
    for (const std::string& file : CopyList())
        WriteFile(package + "/" + file, "new " + file, kPackageTime);
    RegistryWithFolder(install);
}

FakeInstallation::~FakeInstallation() {
    std::error_code error;
    // Permissions are reset first so that anything a test made read-only can still be removed;
    // errors are ignored.
    for (const auto& entry : fs::recursive_directory_iterator(root, error))
        chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    fs::remove_all(root, error);
}

void FakeInstallation::WriteFile(const std::string& path, const std::string& content,
                                 time_t mtime) const {
    // Missing parent folders are created, so nested names under AcroPlugin can be written. The
    // time is set after the temporary stream is destroyed at the end of its statement, so the
    // write cannot change it afterwards.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void FakeInstallation::WriteRegistry(const std::string& text) const {
    std::ofstream(registry, std::ios::trunc) << text;
}

void FakeInstallation::RegistryWithFolder(const std::string& folder) const {
    WriteRegistry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korv\\SheetlineQuillboard]\n"
                  "\"InstallFolder\"=\"" +
                  folder + "\"\n");
}

Snapshot FakeInstallation::Take(const std::string& folder) const {
    Snapshot snapshot;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        // Keys are paths relative to the folder, so snapshots of different roots compare by
        // layout.
        std::string relative = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            snapshot.folders.insert(relative);
            continue;
        }
        struct stat st;
        stat(entry.path().c_str(), &st);
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        // Only the permission bits of the mode are kept, so the file type bits do not enter the
        // comparison.
        snapshot.files[relative] = FileState{content.str(), st.st_mtime, st.st_mode & 07777u};
    }
    return snapshot;
}

std::set<std::string> FakeInstallation::RootEntries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
        names.insert(entry.path().filename().string());
    return names;
}

RunResult FakeInstallation::Run(uint16_t language) const {
    qb::SetUserLanguage(language);
    RunResult result;
    // Each box is appended as an event. captionsMatchTitle turns false once a caption differs from
    // the one before, and title ends as the last caption.
    qb::MessageBoxSink previousBox =
        qb::SetMessageBoxSink([&result](const qb::MessageBoxRequest& box) {
            result.events.push_back("box:" + box.text);
            result.captionsMatchTitle =
                result.captionsMatchTitle && (result.title.empty() || box.caption == result.title);
            result.title = box.caption;
        });
    qb::BeepSink previousBeep = qb::SetBeepSink([&result](unsigned) { ++result.beeps; });
    // The package folder is passed with a trailing slash. The open callback records paths instead
    // of opening them.
    qbupdate::UpdateSettings settings{registry, package + "/", [&result](const std::string& path) {
                                          result.events.push_back("open:" + path);
                                      }};
    result.exitCode = qbupdate::RunUpdate(settings);
    // The sinks are put back and the language is reset to 0, so later tests start from the same
    // state.
    qb::SetMessageBoxSink(previousBox);
    qb::SetBeepSink(previousBeep);
    qb::SetUserLanguage(0);
    return result;
}

std::string MessageText(uint32_t id, uint16_t language) {
    return qbupdate::LoadMessage(id, language);
}

// The first %s of the detail text is replaced with subject, and the result is joined after the
// main text with a newline.
std::string MessageWithDetail(uint32_t id, uint32_t detailId, const std::string& subject,
                              uint16_t language) {
    std::string detail = MessageText(detailId, language);
    size_t at = detail.find("%s");
    return MessageText(id, language) + "\n" + detail.replace(at, 2, subject);
}

} // namespace qbtest
