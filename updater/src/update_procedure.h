// The whole update, from finding the installation to the message that reports the outcome.
#pragma once

#include <functional>
#include <string>

namespace qbupdate {

// Where the updater finds things; the defaults are the registry file in use and the folder of
// the program as started (`argv0`). Tests point them at fake installations.
struct UpdateSettings {
    std::string registryPath;
    std::string updateFolder; // ends with "/"
    // The shell's "open" action for the read-me file.
    std::function<void(const std::string&)> openDocument;

    static UpdateSettings Defaults(const char* argv0);
};

// Runs the update and reports its outcome in a message box, whose second line names the file or
// folder concerned. Returns the exit code: 0 when the update was made; 1 when it failed (the
// installed files put back) or an UpdateError (or any other error) escaped, after showing the
// error's text with the title as caption; 2 when it was refused before anything changed (not
// installed, files in use, a newer release, the product running).
int RunUpdate(const UpdateSettings& settings);

} // namespace qbupdate
