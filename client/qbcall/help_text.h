// What qbcall and each of its subcommands take, with an example each.
#pragma once

#include <string>
#include <vector>

namespace qbcall {

const char* UsageText();
// The help of a named subcommand; null for a name that is none.
const char* SubcommandHelp(const std::string& name);
// True when the arguments ask for help instead of a call.
bool AsksForHelp(const std::vector<std::string>& args);

} // namespace qbcall
