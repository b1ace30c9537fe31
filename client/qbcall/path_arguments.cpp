#include "path_arguments.h"

#include "client/path_fields.h"
#include "options.h"

#include <filesystem>
#include <sys/stat.h>

namespace qbcall {
namespace {

using qbclient::PathUse;

// The same file: one device and inode when both exist, else one resolved path (a file about
// to be made under a name that leads through symbolic links to the other).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ignored;
    std::filesystem::path ra = std::filesystem::weakly_canonical(a, ignored);
    std::filesystem::path rb = std::filesystem::weakly_canonical(b, ignored);
    return !ra.empty() && ra == rb;
}

} // namespace

bool PreparePathArguments(int command, std::vector<std::string>* args,
                          const std::vector<std::string>& ownOutputs, std::string* error) {
    std::vector<std::string> inputs, outputs;
    for (const qbclient::PathField& field : qbclient::PathFields(command, *args)) {
        std::string& path = (*args)[field.index];
        if (path.empty())
            continue;
        path = AbsolutePath(path);
        (field.use == PathUse::Write ? outputs : inputs).push_back(path);
    }
    for (const std::string& own : ownOutputs)
        if (!own.empty())
            outputs.push_back(AbsolutePath(own));
    for (const std::string& output : outputs)
        for (const std::string& input : inputs)
            if (SameFile(output, input)) {
                *error = output + " is both an input and an output" +
                         (output == input ? "" : " (the same file as " + input + ")") +
                         "; writing it would destroy the input";
                return false;
            }
    return true;
}

} // namespace qbcall
