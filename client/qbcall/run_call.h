#pragma once

#include "options.h"

namespace qbcall {

// One numbered command through the call channel; returns the exit code.
int RunNumberedCall(const Options& options, int command);
// last-error, busy, main-window, refresh-toolbar; returns the exit code.
int RunMessageCommand(const Options& options);
// False, after saying why on stderr, when `out` names a kind of file qbcall cannot write.
bool AcceptsBitmapOutName(const std::string& out);

} // namespace qbcall
