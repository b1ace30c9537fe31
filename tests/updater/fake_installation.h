// A fake installation and update package in a temporary folder, with a registry file naming the
// installation, and a runner that records what the updater showed and opened, in order.
#pragma once

#include "pe_fixture.h"

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qbtest {

// Modification times of the fixtures: the installed release and the newer package.
constexpr time_t kInstalledTime = 1767225600; // 2026-01-01
constexpr time_t kPackageTime = kInstalledTime + 86400;

struct FileState {
    std::string content;
    time_t mtime;
    unsigned mode;
    bool operator==(const FileState& other) const {
        return content == other.content && mtime == other.mtime && mode == other.mode;
    }
};

// Everything below a folder: files with content, time and mode, and folders.
struct Snapshot {
    std::map<std::string, FileState> files;
    std::set<std::string> folders;
    bool operator==(const Snapshot& other) const {
        return files == other.files && folders == other.folders;
    }
};

struct RunResult {
    int exitCode = -1;
    std::string title;               // caption of the message boxes
    std::vector<std::string> events; // "box:<text>" and "open:<path>"
    int beeps = 0;
    bool captionsMatchTitle = true; // every box had the same caption
};

class FakeInstallation {
public:
    // The complete 1.00 installation (QB.exe at `version`), the obsolete files, and a package
    // holding every file of the copy list.
    explicit FakeInstallation(PeVersion version = {1, 0, 0, 0});
    ~FakeInstallation();
    FakeInstallation(const FakeInstallation&) = delete;
    FakeInstallation& operator=(const FakeInstallation&) = delete;

    static const std::vector<std::string>& RequiredFiles();
    static const std::vector<std::string>& CopyList();

    void WriteFile(const std::string& path, const std::string& content, time_t mtime) const;
    void WriteRegistry(const std::string& text) const;
    void RegistryWithFolder(const std::string& folder) const;

    Snapshot Take(const std::string& folder) const;
    Snapshot Installed() const { return Take(install); }
    // Names in the root folder (a left-over backup folder would show here).
    std::set<std::string> RootEntries() const;

    // Runs the procedure with the user's language set to `language` (Japanese by default).
    RunResult Run(uint16_t language = 1041) const;

    std::string root, install, package, registry;
};

// The updater's texts in the language the tests set (Run uses Japanese unless told otherwise).
std::string MessageText(uint32_t id, uint16_t language = 1041);
// A message as a box shows it: the text of `id`, then the text of `detailId` naming `subject`.
std::string MessageWithDetail(uint32_t id, uint32_t detailId, const std::string& subject,
                              uint16_t language = 1041);

} // namespace qbtest
