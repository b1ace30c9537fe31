// A window of class "dIDEdavir_PluginWnd" on its own thread that answers like the plug-in's
// call channel: it opens the call area per request, records the request, hands command and
// arguments to a handler and writes the reply header the way the channel does.
#pragma once

#include "platform/file_mapping.h"
#include "platform/window.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qbtest {

struct FakeRequest {
    std::vector<uint8_t> bytes; // the request as found in the area, up to its total size
    int command = 0;
    std::vector<std::string> args;
};

// The handler fills the reply block (`area` + 38) and returns the command result.
using FakeHandler = std::function<int(const FakeRequest& request, uint8_t* area, std::size_t size)>;

class FakePlugin {
public:
    FakePlugin();
    ~FakePlugin();
    void Stop();

    void SetHandler(FakeHandler handler);
    std::vector<FakeRequest> requests();
    std::atomic<int64_t> lastError{0};
    std::atomic<bool> busy{false};
    std::atomic<bool> refuse{false}; // answer 1324 with 0 before touching the area
    // Runs after the final reply header is written, before the message returns.
    std::function<void(uint8_t* area)> afterReply;
    std::atomic<int> toolbarRefreshes{0};
    static constexpr int64_t kMainWindow = 4242;

private:
    static qb::LRESULT Proc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam);
    qb::LRESULT CarryOut();

    std::thread thread_;
    HWND hwnd_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    FakeHandler handler_;
    std::vector<FakeRequest> requests_;
};

// Writes "ACROBAT-PLUGIN-CALL:RET_xx:%10d" and its NUL at the start of the area.
void WriteReplyHeader(uint8_t* area, bool ok, int32_t length);
// Waits (in short sleeps) until `done` holds; for conditions another process brings about.
void WaitUntil(const std::function<bool()>& done);

} // namespace qbtest
