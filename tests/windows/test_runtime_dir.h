// A private runtime dir for one test program, removed at exit.
#pragma once

#include "platform/runtime_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qbtest {

inline const std::string& UseTemporaryRuntimeDir() {
    // Leaked so that the exit handler below still finds it.
    static const std::string* dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qb-windows-test-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        auto* path = new std::string(made ? made : "");
        qb::SetRuntimeDir(*path);
        setenv("QB_RUNTIME_DIR", path->c_str(), 1); // inherited by helper processes
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*dir, ignored);
        });
        return path;
    }();
    return *dir;
}

} // namespace qbtest
