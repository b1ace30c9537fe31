// Runs command handlers in this process against the real host tables, as the channel would.
#pragma once

#include "commands/command_table.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qbtest {

struct HandlerReply {
    int32_t result = -1;
    int32_t argLength = 0;
    std::vector<char> block;
    std::string text() const { return std::string(block.data()); }
    int32_t int32At(std::size_t offset) const;
};

constexpr char kUntouched = '\x5A';

// True when the reply holds zeros from `from` up to the cleared size (513) and is untouched
// after it: what a reply the dispatcher cleared and the command wrote only before `from` shows.
bool ClearedFrom(const HandlerReply& reply, std::size_t from);

// Builds the argument block (each string and its NUL, plus the channel's extra NUL), runs the
// command through the dispatcher with a reply block of `replySize` bytes filled with kUntouched.
HandlerReply RunCommand(int32_t command, const std::vector<std::string>& args,
                        std::size_t replySize = 4096);

class PluginCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    qbkit::TempDir dir;
};

} // namespace qbtest
