// The path fields of a request as the dispatcher checks them before any handler runs: a path
// must be absolute (the host's working directory means nothing to the caller), and a command's
// output must not be one of its inputs.
#pragma once

#include "channel/arguments.h"
#include "commands/command_table.h"

#include <vector>

namespace qbsupport {

// The error text (in the user's language) when the request's paths are refused, else nullptr.
const char* RefusePaths(const CommandEntry& entry, const ArgumentFields& fields);

// The same for paths at the given fields of a command whose fields are not fixed; output is
// the field written anew, -1 for none.
const char* RefusePathFields(const ArgumentFields& fields, const std::vector<std::size_t>& paths,
                             int32_t output);

// True when both name the same existing file (same device and inode, links followed).
bool SameExistingFile(const char* a, const char* b);

} // namespace qbsupport
