/*
 * Parses qbcall's command line: leading words starting with "--", or -h, are read as options until
 * the first other word or a "--" separator. That word becomes the command and everything after it
 * is kept unparsed as its arguments.
 */
#include "options.h"

#include <cctype>
#include <cstring>
#include <filesystem>

namespace qbcall {
namespace {

bool ParseSize(const std::string& text, std::size_t* size) {
    // Zero is parsed but reported as failure, so --area-size=0 is a usage error and cannot select
    // the default.
    if (text.empty() || text.size() > 12)
        return false;
    std::size_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    *size = value;
    return value > 0;
}

} // namespace

bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error) {
    *help = false;
    int i = 1;
    // Options end at the first word that neither starts with "--" nor is -h, so a word such as
    // "-x" becomes the command and options after the command reach it as arguments.
    for (; i < argc && (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-h") == 0);
         ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        std::string name = arg, value;
        bool hasValue = false;
        // The three value options accept both "--name=value" and "--name value"; every other
        // option refuses a value.
        if (std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        bool takesValue = name == "--runtime-dir" || name == "--area-size" || name == "--out";
        if (takesValue && !hasValue) {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        } else if (!takesValue && hasValue) {
            *error = name + " takes no value";
            return false;
        }
        // Help returns at once and leaves the later words unread.
        if (name == "--help" || name == "-h") {
            *help = true;
            return true;
        } else if (name == "--json") {
            options->json = true;
        } else if (name == "--progress") {
            options->progress = true;
        } else if (name == "--runtime-dir") {
            options->runtimeDir = value;
        } else if (name == "--out") {
            options->out = value;
        } else if (name == "--area-size") {
            if (!ParseSize(value, &options->areaSize)) {
                *error = "--area-size needs a positive number of bytes";
                return false;
            }
        } else {
            *error = "unknown option " + name;
            return false;
        }
    }
    if (i >= argc) {
        *error = "no command given";
        return false;
    }
    options->command = argv[i++];
    options->args.assign(argv + i, argv + argc);
    return true;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path whole = std::filesystem::absolute(path, ignored);
    // When absolute fails the path comes back as typed; lexically_normal drops "." and ".." parts
    // without touching the disk.
    return whole.empty() ? path : whole.lexically_normal().string();
}

} // namespace qbcall
