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

// Runs the update and reports its outcome in message boxes. Returns the exit code: 0 after every
// path of the procedure; 1 when an UpdateError (or any other error) escapes it, after showing the
// error's text with the title as caption.
int RunUpdate(const UpdateSettings& settings);

} // namespace qbupdate
