// The path arguments of a call as qbcall sends them: whole, and never an output that is the
// same file as an input.
#pragma once

#include <string>
#include <vector>

namespace qbcall {

// Makes every path argument of `command` absolute against the working folder (empty fields
// stay empty: they name no file). Then checks that no file the call writes, nor any of
// `ownOutputs` (files qbcall itself writes from the reply), is a file the call reads; false
// with `error` naming the file when one is.
bool PreparePathArguments(int command, std::vector<std::string>* args,
                          const std::vector<std::string>& ownOutputs, std::string* error);

} // namespace qbcall
