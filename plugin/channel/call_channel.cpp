#include "channel/call_channel.h"

#include "call/call_progress.h"
#include "channel/call_area_file.h"
#include "channel/request_header.h"
#include "protocol/call_area.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace qbsupport {
namespace {

using namespace qbprotocol;

std::atomic<int32_t> gCallError{0};

// Headers are a few dozen bytes; one that runs past this is refused unread.
constexpr std::size_t kHeaderReadLimit = 4096;

// The reply is built in a private buffer of the reply block's size. A small one is the same
// block each call, cleared: a page panel makes hundreds of small calls, and fresh pages cost
// page faults and a flush of every core's mappings when they go. A large one is zeroed pages
// straight from the kernel, so that its reply costs memory and time only where a command writes
// (clearing 4 MB on every call once showed in every import).
class ReplyBuffer {
public:
    explicit ReplyBuffer(std::size_t size) : size_(size) {
        if (size <= kReusedSize && !reusedTaken_) {
            reusedTaken_ = true;
            reused_ = true;
            std::memset(reusedBlock_, 0, size);
            data_ = reusedBlock_;
            return;
        }
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    }
    ~ReplyBuffer() {
        if (reused_)
            reusedTaken_ = false;
        else if (data_ != nullptr)
            munmap(data_, size_);
    }
    ReplyBuffer(const ReplyBuffer&) = delete;
    ReplyBuffer& operator=(const ReplyBuffer&) = delete;
    char* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    static constexpr std::size_t kReusedSize = 256 * 1024;
    // Callers hold the call lock; a call nested in another (the lock is recursive) takes its own.
    static inline bool reusedTaken_ = false;
    static inline char reusedBlock_[kReusedSize];
    char* data_ = nullptr;
    std::size_t size_;
    bool reused_ = false;
};

bool WriteReplyHeader(const CallAreaFile& area, std::size_t areaSize, bool ok, int32_t length) {
    char header[kReplyBlockOffset + 8];
    int n = std::snprintf(header, sizeof header, "%s:%s:%10d", kRequestTag,
                          ok ? kReplyOk : kReplyFailed, static_cast<int>(length));
    // A length of eleven characters cannot come from a request; keep the header its size.
    std::size_t written = n < 0 ? 0 : static_cast<std::size_t>(n);
    if (written > kReplyHeaderLength)
        written = kReplyHeaderLength;
    header[written] = '\0';
    return area.Write(0, header, written + 1, areaSize);
}

std::optional<RequestHeader> ReadHeader(const CallAreaFile& area, std::size_t areaSize) {
    uint8_t start[kHeaderReadLimit];
    std::size_t readable = std::min(areaSize, sizeof start);
    if (!area.Read(0, start, readable))
        return std::nullopt;
    return ParseRequestHeader(start, readable, areaSize);
}

} // namespace

// The request and the reply live in private buffers while the command runs; the area is read
// before and written after, each time only while it still has the size it had at the start.
int CarryOutRequest(std::recursive_mutex& lock, Dispatcher dispatch) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    CallProgressScope current;
    CallAreaFile area = CallAreaFile::Open(kCallAreaName);
    if (!area)
        return 0;
    std::size_t areaSize = area.Size();
    if (areaSize < kMinimumAreaSize)
        return 0;
    std::optional<RequestHeader> header = ReadHeader(area, areaSize);
    if (!header)
        return 0;
    int32_t argLength = header->argumentLength();
    std::size_t replySize = areaSize - kReplyBlockOffset;
    std::vector<char> args;
    ReplyBuffer replyData(replySize);
    try {
        // One NUL more than the block, so the last argument always ends.
        args.assign(static_cast<std::size_t>(argLength) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!replyData ||
        !area.Read(header->argumentOffset(), args.data(), static_cast<std::size_t>(argLength)) ||
        !WriteReplyHeader(area, areaSize, true, 0))
        return 0;
    current.Set(area.fd(), areaSize);
    std::size_t extent = 0;
    ReplyBlock reply{replyData.get(), replySize, &extent};
    int32_t result = dispatch(header->command, args.data(), argLength, reply);
    // The cleared part always goes back, so that no request bytes read as a reply.
    std::size_t back = std::min(replySize, std::max(kClearedReplySize, extent));
    if (!area.Write(kReplyBlockOffset, replyData.get(), back, areaSize) ||
        !WriteReplyHeader(area, areaSize, result != 0, argLength))
        return 0;
    return 1;
}

void SetCallError(int32_t code) {
    gCallError.store(code);
}

int32_t GetCallError() {
    return gCallError.load();
}

} // namespace qbsupport
