/*
 * Carries out one call to the host's plug-in window. It builds the request, takes the
 * cross-process lock, gets a reused or new call area, copies the request in, sends a synchronous
 * message and then reads the reply header. While the message is out, area_, areaSize_ and sent_
 * let another thread read progress or write a cancel marker. The lock and the area stay held after
 * Call returns, so replyBlock can still be read, until the next Call, Finish or Close.
 */
#include "client/call_channel.h"

#include "client/call_request.h"
#include "platform/runtime_dir.h"

#include <algorithm>
#include <cstring>

namespace qbclient {

namespace wire = qbprotocol;

bool CallChannel::Connect(std::string* error) {
    window_ = qb::FindWindow(wire::kPluginWindowClass, nullptr);
    if (!window_)
        *error = std::string("no window of class \"") + wire::kPluginWindowClass + "\" answers";
    return window_ != nullptr;
}

bool CallChannel::SendToPlugin(uint32_t message, uintptr_t wParam, int64_t* result) {
    qb::LRESULT value = 0;
    if (!window_ || !qb::SendMessageChecked(window_, message, wParam, 0, &value))
        return false;
    *result = value;
    return true;
}

CallOutcome CallChannel::Call(int command, const std::vector<std::string>& args,
                              std::size_t areaSize) {
    CallOutcome outcome;
    Finish();
    std::vector<uint8_t> request = BuildRequest(command, args);
    // The area must hold the request and must also reach the reply block, whichever needs more
    // room.
    if (areaSize < std::max(request.size(), wire::kReplyBlockOffset)) {
        outcome.error = "the call area is too small for the request";
        return outcome;
    }
    qb::RuntimeDirResult dir = qb::EnsureRuntimeDir();
    if (!dir.ok()) {
        outcome.error = dir.error;
        return outcome;
    }
    // Waits for any other process's call to end.
    if (!lock_.Acquire(dir.path, true, &outcome.error))
        return outcome;
    if (!file_.Reuse(areaSize) && !file_.Create(areaSize, &outcome.error)) {
        Finish();
        return outcome;
    }
    reusable_ = false;
    std::memcpy(file_.data(), request.data(), request.size());
    // The size is published before the pointer, both with release, so a thread that acquires a
    // non-null area_ also sees its size.
    areaSize_.store(file_.size(), std::memory_order_release);
    area_.store(file_.data(), std::memory_order_release);
    sent_.store(true, std::memory_order_release);

    int64_t result = 0;
    bool answered = SendToPlugin(wire::MSG_PLUGIN_CALL, 0, &result);
    // Once the message returns, no more cancel markers are written.
    sent_.store(false, std::memory_order_release);
    // The host is done with an area once it has answered; until then it may still write into it.
    reusable_ = answered;
    if (!answered) {
        outcome.status = CallOutcome::Status::NoAnswer;
        outcome.error =
            "the host ended or stopped answering before it replied (" + qb::LastWindowError() + ")";
        return outcome;
    }
    // A zero result means the plug-in refused the request without writing a reply header.
    if (result == 0) {
        outcome.status = CallOutcome::Status::Refused;
        return outcome;
    }
    // A cancel marker that came just after the plug-in's final header has overwritten the
    // header's first field, which is always the same 19 characters: put them back.
    static_assert(wire::kCancelMarkerLength == wire::kRequestTagLength);
    if (std::memcmp(file_.data(), wire::kCancelMarker, wire::kCancelMarkerLength) == 0)
        std::memcpy(file_.data(), wire::kRequestTag, wire::kRequestTagLength);
    std::optional<ReplyHeader> header = ParseReplyHeader(file_.data(), file_.size());
    if (!header) {
        outcome.error = "the call area holds no reply header";
        return outcome;
    }
    outcome.status = header->ok ? CallOutcome::Status::Ok : CallOutcome::Status::Ng;
    // The length tells how much of replyBlock holds the reply.
    outcome.length = header->length;
    return outcome;
}

const uint8_t* CallChannel::replyBlock() const {
    return file_ ? file_.data() + wire::kReplyBlockOffset : nullptr;
}

std::size_t CallChannel::replyCapacity() const {
    return file_ ? file_.size() - wire::kReplyBlockOffset : 0;
}

void CallChannel::Finish() {
    // Other threads stop seeing the area before it may be unmapped.
    area_.store(nullptr, std::memory_order_release);
    sent_.store(false, std::memory_order_release);
    // An area that got no answer, or was abandoned, is closed; an answered one stays mapped for
    // reuse.
    if (!reusable_)
        file_.Close();
    lock_.Release();
}

void CallChannel::Close() {
    reusable_ = false;
    Finish();
}

std::optional<int> CallChannel::ReadProgress() const {
    uint8_t* area = area_.load(std::memory_order_acquire);
    if (!area || !requestSent())
        return std::nullopt;
    return ParseProgress(area, areaSize_.load(std::memory_order_acquire));
}

bool CallChannel::WriteCancelMarker() {
    uint8_t* area = area_.load(std::memory_order_acquire);
    if (!area || !requestSent())
        return false;
    // Volatile byte stores make the compiler keep every write of the marker into the shared
    // mapping.
    volatile uint8_t* target = area;
    for (std::size_t i = 0; i < wire::kCancelMarkerLength; ++i)
        target[i] = static_cast<uint8_t>(wire::kCancelMarker[i]);
    return true;
}

void CallChannel::AbandonArea() {
    // Takes the name away, so no later call reuses an area the host might still write into; the
    // mapping is closed at the next Finish.
    reusable_ = false;
    file_.RemoveName();
}

bool CallChannel::LastError(int64_t* code) {
    return SendToPlugin(wire::MSG_LAST_ERROR, 0, code);
}

bool CallChannel::IsBusy(bool* busy) {
    int64_t result = 0;
    if (!SendToPlugin(wire::MSG_IS_BUSY, 0, &result))
        return false;
    *busy = result != 0;
    return true;
}

bool CallChannel::MainWindow(int64_t* handle) {
    // The same message as a call, sent with wParam 1, asks for the main window handle instead.
    return SendToPlugin(wire::MSG_PLUGIN_CALL, 1, handle);
}

bool CallChannel::RefreshToolbar() {
    int64_t ignored = 0;
    return SendToPlugin(wire::MSG_TOOLBAR_REFRESH, 0, &ignored);
}

} // namespace qbclient
