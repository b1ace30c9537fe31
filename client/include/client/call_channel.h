// The application's side of the call channel: finds the plug-in window, creates the call area,
// writes one request, sends the call message and reads the reply. Progress reading and the
// cancel marker may be used from another thread while Call() waits.
#pragma once

#include "client/call_area_file.h"
#include "client/call_lock.h"
#include "platform/window.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qbclient {

struct CallOutcome {
    enum class Status {
        Ok,       // "RET_OK"
        Ng,       // "RET_NG"
        Refused,  // the plug-in refused the request (message result 0)
        NoWindow, // no plug-in window answered
        NoAnswer, // the window was there but went away before answering (its host ended)
        Failed,   // no area, or no readable reply header; `error` says why
    };
    Status status = Status::Failed;
    int32_t length = 0; // from the reply header
    std::string error;
};

class CallChannel {
public:
    CallChannel() = default;
    CallChannel(const CallChannel&) = delete;
    CallChannel& operator=(const CallChannel&) = delete;
    ~CallChannel() { Close(); }

    // Finds the plug-in window by its class; false when none answers.
    bool Connect(std::string* error);
    HWND window() const { return window_; }

    // Carries out one request with an area of `areaSize` bytes (see CallAreaSize). Takes the
    // call lock first and keeps it until Finish() or destruction. The area of an answered call
    // serves the next call of the same size, as a new file costs more than the call itself for
    // small ones (a page panel makes hundreds).
    CallOutcome Call(int command, const std::vector<std::string>& args, std::size_t areaSize);
    // The reply block after Call(): from offset 38 to the end of the area.
    const uint8_t* replyBlock() const;
    std::size_t replyCapacity() const;
    // Ends the call: drops the lock; keeps the area only when the host answered.
    void Finish();
    // Ends the call and removes the area.
    void Close();

    // While Call() runs (any thread). True once the request has been sent.
    bool requestSent() const { return sent_.load(std::memory_order_acquire); }
    std::optional<int> ReadProgress() const;
    // Writes "ACROBAT-CALL-CANCEL" at offset 0; false when no request is under way.
    bool WriteCancelMarker();
    // Forgets the area's name at once (a caller that stops waiting); the plug-in keeps its view.
    void AbandonArea();

    // The other messages of the plug-in window; false when the window does not answer.
    bool LastError(int64_t* code);
    bool IsBusy(bool* busy);
    bool MainWindow(int64_t* handle);
    bool RefreshToolbar();

private:
    bool SendToPlugin(uint32_t message, uintptr_t wParam, int64_t* result);

    HWND window_ = nullptr;
    CallLock lock_;
    CallAreaFile file_;
    std::atomic<uint8_t*> area_{nullptr};
    std::atomic<std::size_t> areaSize_{0};
    std::atomic<bool> sent_{false};
    bool reusable_ = false;
};

} // namespace qbclient
