// The request cycle in one process: a real named mapping, and dispatchers that record what the
// command saw and did.
#include "call/call_progress.h"
#include "channel/call_channel.h"
#include "commands/command_table.h"
#include "testkit/testkit.h"

#include "platform/file_mapping.h"
#include "platform/runtime_dir.h"
#include "platform/sinks.h"
#include "protocol/call_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qbsupport;
using namespace qbprotocol;

namespace {

struct Seen {
    int calls = 0;
    int32_t command = 0;
    std::string args; // including the NUL the channel adds after the block
    std::size_t replySize = 0;
    std::vector<std::string> progress;
    std::vector<int> progressResults;
    bool cancelled = false;
    int32_t callErrorAtStart = -1;
};
Seen gSeen;
std::vector<int> gPercents;
int32_t gResult = 1;
// The test's own view of the area: commands get a private reply buffer, not the area.
uint8_t* gArea = nullptr;

int32_t Recording(int32_t command, char* args, int32_t& argLength, ReplyBlock reply) {
    ++gSeen.calls;
    gSeen.command = command;
    gSeen.args.assign(args, static_cast<std::size_t>(argLength) + 1);
    gSeen.replySize = reply.size;
    gSeen.callErrorAtStart = GetCallError();
    gSeen.cancelled = IsCallCancelled();
    const char* area = reinterpret_cast<const char*>(gArea);
    for (int percent : gPercents) {
        gSeen.progressResults.push_back(ReportCallProgress(percent));
        gSeen.progress.emplace_back(area + kProgressOffset);
    }
    std::memcpy(reply.data, "reply", 5);
    return gResult;
}

class CallChannel : public ::testing::Test {
protected:
    void SetUp() override {
        qb::SetRuntimeDir(dir.file("runtime"));
        ASSERT_TRUE(qb::EnsureRuntimeDir().ok());
        gSeen = Seen();
        gPercents.clear();
        gResult = 1;
        SetCallError(0);
    }
    void TearDown() override { qb::SetRuntimeDir(""); }

    // Creates the area with `bytes` at its start.
    void Write(const std::string& bytes, std::size_t size = 4096) {
        // Close the previous area first: its creator removes the name when it goes.
        view = qb::MappedView();
        mapping = qb::FileMapping();
        std::string error;
        mapping = qb::FileMapping::Create(kCallAreaName, size, &error);
        ASSERT_TRUE(mapping) << error;
        view = mapping.Map(&error);
        ASSERT_TRUE(view) << error;
        std::memcpy(view.data(), bytes.data(), bytes.size());
        gArea = view.data();
    }
    std::string Area(std::size_t n) const {
        return std::string(reinterpret_cast<const char*>(view.data()), n);
    }
    int Call(Dispatcher dispatch = &Recording) { return CarryOutRequest(lock, dispatch); }

    qbkit::TempDir dir;
    qb::FileMapping mapping;
    qb::MappedView view;
    std::recursive_mutex lock;
};

std::string Request(const std::string& header, const std::string& args) {
    return header + std::string(1, '\0') + args;
}

} // namespace

TEST_F(CallChannel, CarriesOutARequestAndWritesTheReplyHeader) {
    Write(Request("ACROBAT-PLUGIN-CALL:40:1003", std::string("/tmp/x.pdf\0", 11) + "\0"));
    EXPECT_EQ(Call(), 1);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.command, 1003);
    EXPECT_EQ(gSeen.args, std::string("/tmp/x.pdf\0\0\0", 13));
    EXPECT_EQ(gSeen.replySize, 4096u - 38u);
    EXPECT_EQ(Area(38), std::string("ACROBAT-PLUGIN-CALL:RET_OK:        12\0", 38));
    EXPECT_EQ(Area(43).substr(38), "reply");

    gResult = 0;
    EXPECT_EQ(Call(), 0) << "the area now holds a reply, not a request";
    Write(Request("ACROBAT-PLUGIN-CALL:31:77", "abc"));
    EXPECT_EQ(Call(), 1);
    EXPECT_EQ(Area(38), std::string("ACROBAT-PLUGIN-CALL:RET_NG:         5\0", 38));
}

TEST_F(CallChannel, RefusedRequestsLeaveTheAreaAsItWas) {
    const struct {
        std::string request;
        std::size_t areaSize;
    } rows[] = {
        {Request("ACROBAT-PLUGIN-CALL:0:1003", "x"), 4096},
        {Request("ACROBAT-PLUGIN-CALL:40:0", "x"), 4096},
        {Request("ACROBAT-PLUGIN-CALL:40", "x"), 4096},
        {Request("ACROBAT-PLUGIN-CALL:40:1003:5", "x"), 4096},
        {Request("acrobat-plugin-call:40:1003", "x"), 4096},
        // The size is the application's word; the area's real size wins.
        {Request("ACROBAT-PLUGIN-CALL:5000:1003", "x"), 4096},
        // Too small for the reply header and a cleared reply.
        {Request("ACROBAT-PLUGIN-CALL:40:1003", "x"), 550},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request.c_str());
        Write(row.request, row.areaSize);
        EXPECT_EQ(Call(), 0);
        EXPECT_EQ(Area(row.request.size()), row.request);
        EXPECT_EQ(gSeen.calls, 0);
    }
    Write(Request("ACROBAT-PLUGIN-CALL:40:1003", "x"), 551);
    EXPECT_EQ(Call(), 1);
}

TEST_F(CallChannel, NoMappingIsRefusedAndTheLockIsReleased) {
    EXPECT_EQ(Call(), 0);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
    Write(Request("ACROBAT-PLUGIN-CALL:30:1003", "a"));
    EXPECT_EQ(Call(), 1);
}

TEST_F(CallChannel, ProgressTextAndCancelMarker) {
    gPercents = {0, 99, 100, 150, -5, 7};
    qb::CaptureSinks sinks;
    Write(Request("ACROBAT-PLUGIN-CALL:30:2055", "a"));
    EXPECT_EQ(Call(), 1);
    EXPECT_EQ(gSeen.progress,
              (std::vector<std::string>{"\n%0", "\n%99", "\nFIN", "\nFIN", "\n%0", "\n%7"}));
    EXPECT_EQ(gSeen.progressResults, (std::vector<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(sinks.debugLines().size(), 6u);
    EXPECT_FALSE(gSeen.cancelled);
    // Outside a request nothing is written and nothing is cancelled.
    EXPECT_EQ(ReportCallProgress(50), 0);
    EXPECT_FALSE(IsCallCancelled());

    std::string cancelled = Request("ACROBAT-PLUGIN-CALL:30:2055", "a");
    Write(cancelled);
    std::memcpy(view.data(), kCancelMarker, kCancelMarkerLength);
    // The marker overwrote the header's first field: such a request is refused.
    EXPECT_EQ(Call(), 0);
}

int32_t CancelAware(int32_t, char*, int32_t&, ReplyBlock) {
    std::memcpy(gArea, kCancelMarker, kCancelMarkerLength);
    return IsCallCancelled() ? 0 : 1;
}

TEST_F(CallChannel, CancelMarkerWrittenDuringTheCommandIsSeen) {
    Write(Request("ACROBAT-PLUGIN-CALL:30:2055", "a"));
    EXPECT_EQ(Call(&CancelAware), 1);
    EXPECT_EQ(Area(38), std::string("ACROBAT-PLUGIN-CALL:RET_NG:         2\0", 38));
}

int32_t SetsBusy(int32_t, char*, int32_t&, ReplyBlock) {
    SetCallError(ERR_VIEWER_BUSY);
    return 0;
}

TEST_F(CallChannel, CallErrorLastsUntilTheNextDispatch) {
    Write(Request("ACROBAT-PLUGIN-CALL:30:2054", "a"));
    EXPECT_EQ(Call(&SetsBusy), 1);
    EXPECT_EQ(GetCallError(), ERR_VIEWER_BUSY);
    // A refused request does not touch it.
    Write(Request("ACROBAT-PLUGIN-CALL:0:2054", "a"));
    EXPECT_EQ(Call(&DispatchCommand), 0);
    EXPECT_EQ(GetCallError(), ERR_VIEWER_BUSY);
    // The dispatcher resets it before any command, known or not.
    Write(Request("ACROBAT-PLUGIN-CALL:30:1005", "a"));
    EXPECT_EQ(Call(&DispatchCommand), 1);
    EXPECT_EQ(GetCallError(), 0);
}

TEST_F(CallChannel, NoRequestBytesReadAsAReply) {
    // The request's arguments reach into the reply block; an unknown command writes nothing.
    std::string args(400, 'q');
    Write(Request("ACROBAT-PLUGIN-CALL:429:1005", args));
    EXPECT_EQ(Call(&DispatchCommand), 1);
    EXPECT_EQ(Area(38), std::string("ACROBAT-PLUGIN-CALL:RET_NG:       400\0", 38));
    EXPECT_EQ(Area(38 + kClearedReplySize).substr(38), std::string(kClearedReplySize, '\0'));
}

// Commands may leave parts of the reply unwritten: every call starts from a cleared buffer,
// whatever the call before wrote into its own, small or large.
bool gReplyWasClear = false;
int32_t FillsTheReply(int32_t, char*, int32_t&, ReplyBlock reply) {
    gReplyWasClear = std::all_of(reply.data, reply.data + reply.size, [](char c) { return !c; });
    std::memset(reply.data, 'z', reply.size);
    return 1;
}

TEST_F(CallChannel, EveryCommandStartsFromAClearReply) {
    for (std::size_t size : {std::size_t(4096), std::size_t(4096), std::size_t(2 << 20),
                             std::size_t(2 << 20), std::size_t(4096)}) {
        SCOPED_TRACE(size);
        Write(Request("ACROBAT-PLUGIN-CALL:30:1005", "a"), size);
        gReplyWasClear = false;
        EXPECT_EQ(Call(&FillsTheReply), 1);
        EXPECT_TRUE(gReplyWasClear);
    }
}

// What a command does to the area while it runs, and what the channel must make of it.
struct Shrink {
    const char* what;
    off_t to; // -1: the area is left alone
};
std::string gAreaPath;
off_t gShrinkTo = -1;
bool gCancelledAfter = false;
int gProgressAfter = -1;

int32_t ShrinksTheArea(int32_t, char*, int32_t&, ReplyBlock reply) {
    if (gShrinkTo >= 0) {
        EXPECT_EQ(truncate(gAreaPath.c_str(), gShrinkTo), 0);
        gArea = nullptr; // the test's view may no longer be touched either
    }
    // All of it after the area changed: progress, the cancel check and a reply past the
    // cleared part.
    gProgressAfter = ReportCallProgress(40);
    gCancelledAfter = IsCallCancelled();
    std::string bitmap(3000, 'b');
    PutBytes(reply, 1000, bitmap.data(), bitmap.size());
    return 1;
}

TEST_F(CallChannel, AnAreaShrunkDuringTheCommandFailsTheCallOnly) {
    gAreaPath = dir.file("runtime") + "/mappings/" + kCallAreaName;
    const Shrink rows[] = {
        {"left alone", -1},
        {"emptied", 0},
        {"cut inside the header", 10},
        {"cut inside the reply", 2000},
        {"cut to a size it could have had", 1024},
    };
    for (const Shrink& row : rows) {
        SCOPED_TRACE(row.what);
        Write(Request("ACROBAT-PLUGIN-CALL:30:2055", "a"), 8192);
        gShrinkTo = row.to;
        int result = Call(&ShrinksTheArea);
        EXPECT_EQ(gProgressAfter, 1);
        struct stat st {};
        ASSERT_EQ(stat(gAreaPath.c_str(), &st), 0);
        if (row.to < 0) {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(gCancelledAfter);
            EXPECT_EQ(Area(38), std::string("ACROBAT-PLUGIN-CALL:RET_OK:         2\0", 38));
            EXPECT_EQ(Area(38 + 1000 + 3000).substr(38 + 1000), std::string(3000, 'b'));
            EXPECT_EQ(Area(38 + 1000 + 3001).back(), '\0') << "nothing past what was put";
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(gCancelledAfter) << "a long job stops for an area taken from it";
        EXPECT_EQ(st.st_size, row.to) << "the file is neither written nor grown again";
        // The next call, in a fresh area, is carried out as ever.
        Write(Request("ACROBAT-PLUGIN-CALL:30:1003", "a"));
        EXPECT_EQ(Call(), 1);
        EXPECT_EQ(Area(38), std::string("ACROBAT-PLUGIN-CALL:RET_OK:         2\0", 38));
    }
}
