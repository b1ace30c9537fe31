/*
 * Provides the in-process harness used by the command tests. RunCommand packs the arguments the
 * way the channel does: each string with its NUL, then one extra NUL. It fills the reply with
 * kUntouched so that every byte a handler or the dispatcher writes can be seen, and then calls
 * DispatchCommand. HandlerReply::int32At and ClearedFrom read that reply back. SetUpTestSuite
 * registers the host tables and runs SetupCallback once per suite, and SetUp resets the code page
 * and user language before each test.
 */
#include "command_fixture.h"

#include "core/tables.h"
#include "lifecycle/plugin_lifecycle.h"

#include "platform/code_page.h"
#include "platform/string_resources.h"

#include <cstring>

namespace qbtest {

int32_t HandlerReply::int32At(std::size_t offset) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(block.at(offset + static_cast<std::size_t>(i)));
    return static_cast<int32_t>(v);
}

bool ClearedFrom(const HandlerReply& reply, std::size_t from) {
    // The dispatcher clears 513 bytes of the reply. Bytes from `from` up to that point must be
    // zero, and byte 513 must still hold kUntouched whenever the block is long enough to have it.
    constexpr std::size_t kCleared = 513;
    for (std::size_t i = from; i < kCleared && i < reply.block.size(); ++i)
        if (reply.block[i] != 0)
            return false;
    return reply.block.size() <= kCleared || reply.block[kCleared] == kUntouched;
}

HandlerReply RunCommand(int32_t command, const std::vector<std::string>& args,
                        std::size_t replySize) {
    // argLength counts only the strings and their NULs. For {"/tmp/a.pdf"} it is 11, while the
    // block handed over is 12 bytes with the extra NUL.
    std::string bytes;
    for (const std::string& a : args)
        bytes += a + std::string(1, '\0');
    std::vector<char> block(bytes.begin(), bytes.end());
    block.push_back('\0');
    HandlerReply reply;
    reply.block.assign(replySize, kUntouched);
    reply.argLength = static_cast<int32_t>(bytes.size());
    reply.result =
        qbsupport::DispatchCommand(command, block.data(), reply.argLength,
                                   qbsupport::ReplyBlock{reply.block.data(), reply.block.size()});
    return reply;
}

void PluginCommands::SetUpTestSuite() {
    // The tables must be registered before SetupCallback so that the plug-in is set up against the
    // real core table.
    qbhost::RegisterHostTables();
    qbapi::SetupData data{qbapi::kSetupDataVersion, nullptr, &qbhost::CoreTableInstance(), nullptr};
    ASSERT_TRUE(qbsupport::SetupCallback(qbapi::kHandshakeVersion, &data));
}

void PluginCommands::SetUp() {
    // Reset before each test, because a test may switch the code page, as the CP932 case does.
    qb::SetHostCodePage("UTF-8");
    qb::SetUserLanguage(qb::kLangEnglish);
}

} // namespace qbtest
