// The command table and the dispatcher's handling of numbers it does not have.
#include "channel/call_channel.h"
#include "command_fixture.h"
#include "protocol/call_area.h"

#include <set>

using namespace qbtest;

// Every row needs a unique number, a handler and a name, and FindCommand must return that very
// row. The five numbers the other tests run must each be present.
TEST(CommandTable, NumbersAreUniqueAndEveryRowHasAHandler) {
    std::size_t count = 0;
    const qbsupport::CommandEntry* rows = qbsupport::CommandTable(&count);
    std::set<int32_t> numbers;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(numbers.insert(rows[i].number).second) << rows[i].number;
        EXPECT_NE(rows[i].handler, nullptr);
        EXPECT_NE(rows[i].name, nullptr);
        EXPECT_EQ(qbsupport::FindCommand(rows[i].number), &rows[i]);
    }
    for (int32_t number : {1001, 1002, 1003, 1004, 2080})
        EXPECT_EQ(numbers.count(number), 1u) << number;
}

TEST(CommandTable, UnknownNumbersFailWithAClearedReply) {
    for (int32_t number : {1005, 2052, 2058, 2073, 2200, 2999, 0, -1}) {
        // The error is preset to a non-zero value so that the test shows dispatch resetting it to
        // 0 even for an unknown number.
        qbsupport::SetCallError(qbprotocol::ERR_VIEWER_BUSY);
        HandlerReply reply = RunCommand(number, {"/tmp/a.pdf"}, 600);
        EXPECT_EQ(reply.result, 0) << number;
        EXPECT_EQ(qbsupport::GetCallError(), 0) << number;
        // Bytes 0..512 of the reply must be zero and byte 513 untouched. A 600-byte reply lets
        // that byte be checked.
        EXPECT_TRUE(ClearedFrom(reply, 0)) << "no request bytes left to read as a reply";
        EXPECT_EQ(qbsupport::FindCommand(number), nullptr);
    }
}
