#include "options.h"

#include <cctype>
#include <cstring>
#include <filesystem>

namespace qbcall {
namespace {

bool ParseSize(const std::string& text, std::size_t* size) {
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

const char* UsageText() {
    return "usage: qbcall [--runtime-dir D] [--area-size BYTES] [--json] [--out FILE] "
           "[--progress] COMMAND ARG...\n"
           "       qbcall [--runtime-dir D] [--json] last-error|busy|main-window|"
           "refresh-toolbar\n"
           "       qbcall [--runtime-dir D] fonts OUT.txt   (the font list, command 2056)\n"
           "       qbcall [--runtime-dir D] [--progress] import IMAGE PDF   (command 2055; "
           "Ctrl-C cancels)\n"
           "       qbcall [--runtime-dir D] mask PDF FIRST LAST CODE:L,T,R,B...   (command 2102)\n"
           "       qbcall [--runtime-dir D] remove-stamps PDF [TAG]   (2072 with TAG, else 2069)\n"
           "       qbcall [--runtime-dir D] thumbnail PDF PAGE W H OUT   (command 1051)\n"
           "       qbcall [--runtime-dir D] view PDF INDEX W H ZOOM X Y OUT   (command 2201)\n"
           "       qbcall [--runtime-dir D] draw PDF INDEX --size WxH --zoom PERCENT "
           "[--offset X,Y] --out FILE   (command 1054)\n"
           "COMMAND is a command number; its arguments follow in order.\n"
           "--out FILE writes the bitmap of 1051 and 2201 (PNG when FILE ends in .png).\n"
           "Paths may be relative to the working folder; an output that is an input is "
           "refused.\n"
           "Exit: 0 RET_OK, 1 RET_NG, 2 refused or no plug-in window, 3 usage (also an output\n"
           "that is an input), 4 --out failed.\n";
}

bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error) {
    *help = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        std::string name = arg, value;
        bool hasValue = false;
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
        if (name == "--help") {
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
    return whole.empty() ? path : whole.lexically_normal().string();
}

} // namespace qbcall
