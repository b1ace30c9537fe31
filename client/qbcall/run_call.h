#pragma once

#include "options.h"

namespace qbcall {

// One numbered command through the call channel; returns the exit code.
int RunNumberedCall(const Options& options, int command);
// last-error, busy, main-window, refresh-toolbar; returns the exit code.
int RunMessageCommand(const Options& options);

} // namespace qbcall
