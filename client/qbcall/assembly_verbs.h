// Friendly forms of the assembly commands: "insert" (2061), "merge" (2062) and "assemble"
// (2101). Pages count from 1 here; the requests count from 0.
#pragma once

#include "options.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qbcall {

// True when options.command names one of these verbs; *exitCode is then its result.
bool RunAssemblyVerb(const Options& options, int* exitCode);

// The argument fields of each verb's request from its command-line arguments (paths as
// given); false with `problem` set when they do not fit the verb. `pageCount` answers the
// page count of a source file, or false when it cannot be read (its text in `problem`).
bool InsertFields(const std::vector<std::string>& args, std::vector<std::string>* fields,
                  std::string* problem);
bool MergeFields(const std::vector<std::string>& args, std::vector<std::string>* fields,
                 std::string* problem);
using PageCounter = std::function<bool(const std::string& pdf, int64_t* pages)>;
bool AssembleFields(const std::vector<std::string>& args, const PageCounter& pageCount,
                    std::vector<std::string>* fields, std::string* problem);

} // namespace qbcall
