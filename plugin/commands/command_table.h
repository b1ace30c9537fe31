// The command table: one row of number, name and handler per command the plug-in serves, and
// the dispatcher the plug-in window runs requests through.
#pragma once

#include "call/reply_block.h"

#include <cstddef>
#include <cstdint>

namespace qbsupport {

// A command handler: reads its arguments from the private copy `args` (`argLength` bytes and
// a NUL after them), writes its reply into `reply` and returns non-zero for success.
using CommandHandler = int32_t (*)(char* args, int32_t& argLength, ReplyBlock reply);

struct CommandEntry {
    int32_t number;
    const char* name;
    CommandHandler handler;
    // Bit i set: argument field i is a file path. Every one must be absolute.
    uint32_t pathFields = 0;
    // The path field the command writes a new file to, when it must not be one of the others;
    // -1 for none.
    int32_t outputField = -1;
};

// The row for `number`; nullptr when the plug-in has no such command.
const CommandEntry* FindCommand(int32_t number);
// Every row, for listing.
const CommandEntry* CommandTable(std::size_t* count);

// Resets the call error code and clears the reply's first kClearedReplySize bytes (bounded by
// the block), then runs the command's handler and returns its result; 0 for a number that is
// not in the table. A relative path, or an output that is one of the inputs, is refused with
// its text in the reply before the handler runs.
int32_t DispatchCommand(int32_t command, char* args, int32_t& argLength, ReplyBlock reply);

} // namespace qbsupport
