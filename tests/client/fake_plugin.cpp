#include "fake_plugin.h"

#include "client/call_request.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace qbtest {
namespace {

// Private message that Proc turns into a quit message, so the window thread leaves its message
// loop.
constexpr qb::UINT kStop = qb::WM_USER + 99;
// Proc is static and finds its object only through this pointer, so only the latest FakePlugin
// receives messages.
FakePlugin* g_instance = nullptr;

// The request is HEADER NUL ARG NUL ARG..., with HEADER "ACROBAT-PLUGIN-CALL:TOTAL:COMMAND" and
// TOTAL counting every byte, header NUL included. For example the 27-character
// "ACROBAT-PLUGIN-CALL:40:1003", its NUL and "/data/x.pdf" with its NUL make 27 + 1 + 11 + 1 = 40.
bool ParseRequest(const uint8_t* area, std::size_t size, FakeRequest* request) {
    const void* nul = std::memchr(area, 0, size);
    if (!nul)
        return false;
    std::string header(reinterpret_cast<const char*>(area),
                       static_cast<const uint8_t*>(nul) - area);
    // With no colon both finds return npos, and the check on the second colon rejects the header.
    std::size_t first = header.find(':'), second = header.find(':', first + 1);
    if (header.compare(0, first, "ACROBAT-PLUGIN-CALL") != 0 || second == std::string::npos)
        return false;
    std::size_t total = std::stoul(header.substr(first + 1, second - first - 1));
    request->command = std::stoi(header.substr(second + 1));
    // TOTAL must cover at least the header and its NUL, and may not run past the mapped area.
    if (total > size || total < header.size() + 1)
        return false;
    request->bytes.assign(area, area + total);
    // Each argument ends at its NUL, or at TOTAL if the last one has none; stepping past it can
    // leave at at total + 1, which also ends the loop.
    for (std::size_t at = header.size() + 1; at < total;) {
        const char* text = reinterpret_cast<const char*>(area + at);
        std::string arg(text, strnlen(text, total - at));
        at += arg.size() + 1;
        request->args.push_back(arg);
    }
    return true;
}

} // namespace

// The length is padded to ten characters, so the header is 19 + 1 + 6 + 1 + 10 = 37 characters.
// Copying 38 bytes also copies the NUL that snprintf wrote.
void WriteReplyHeader(uint8_t* area, bool ok, int32_t length) {
    char header[40];
    std::snprintf(header, sizeof header, "ACROBAT-PLUGIN-CALL:%s:%10d", ok ? "RET_OK" : "RET_NG",
                  length);
    std::memcpy(area, header, 38);
}

// Polls every 5 ms and has no timeout, so a condition that never holds hangs the caller.
void WaitUntil(const std::function<bool()>& done) {
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakePlugin::FakePlugin() {
    g_instance = this;
    thread_ = std::thread([this] {
        qb::WNDCLASS wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = qbprotocol::kPluginWindowClass;
        qb::RegisterClass(wc);
        hwnd_ = qb::CreateWindowEx(0x210, qbprotocol::kPluginWindowClass,
                                   "dIDEdavir_PluginWnd Title", qb::WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                   250, nullptr, nullptr, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // started_ is set even when window creation fails, so the constructor cannot wait
            // forever; hwnd_ then stays null, and Stop only joins.
            started_ = true;
        }
        ready_.notify_all();
        if (!hwnd_)
            return;
        qb::RunMessageLoop();
        qb::DestroyWindow(hwnd_);
    });
    std::unique_lock<std::mutex> lock(mutex_);
    // hwnd_ is written before started_ under the same mutex, so the handle is final once the
    // constructor returns.
    ready_.wait(lock, [this] { return started_; });
}

FakePlugin::~FakePlugin() {
    Stop();
    g_instance = nullptr;
}

void FakePlugin::Stop() {
    if (!thread_.joinable())
        return;
    if (hwnd_)
        qb::PostMessage(hwnd_, kStop, 0, 0);
    thread_.join();
}

void FakePlugin::SetHandler(FakeHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

// Returns a copy taken under the lock, because the window thread may append while a test reads.
std::vector<FakeRequest> FakePlugin::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

qb::LRESULT FakePlugin::CarryOut() {
    std::string error;
    qb::FileMapping mapping = qb::FileMapping::Open(qbprotocol::kCallAreaName, &error);
    qb::MappedView view = mapping.Map(&error);
    FakeRequest request;
    if (refuse || !view || !ParseRequest(view.data(), view.size(), &request))
        return 0;
    FakeHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        // The handler is copied under the lock and run outside it, so a handler that blocks does
        // not hold up SetHandler or requests().
        handler = handler_;
    }
    // This must run before the reply header overwrites the request header. It is TOTAL minus the
    // header and its NUL, e.g. 40 − 28 = 12 for a page-count request.
    int32_t argLength = static_cast<int32_t>(request.bytes.size()) -
                        static_cast<int32_t>(std::strlen(reinterpret_cast<char*>(view.data())) + 1);
    WriteReplyHeader(view.data(), true, 0); // provisional, as the channel writes it
    int result = handler ? handler(request, view.data(), view.size()) : 0;
    // A nonzero handler result becomes RET_OK and zero becomes RET_NG. The length field carries
    // the argument length, not the size of the reply.
    WriteReplyHeader(view.data(), result != 0, argLength);
    if (afterReply)
        afterReply(view.data());
    return 1;
}

// On the call message, wParam 0 carries out a request and 1 returns the main-window value; other
// wParams fall through. A toolbar refresh is counted and still goes on to the default procedure.
qb::LRESULT FakePlugin::Proc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam) {
    FakePlugin* self = g_instance;
    switch (message) {
    case qbprotocol::MSG_PLUGIN_CALL:
        if (wParam == 0)
            return self->CarryOut();
        if (wParam == 1)
            return kMainWindow;
        break;
    case qbprotocol::MSG_LAST_ERROR:
        return self->lastError.load();
    case qbprotocol::MSG_IS_BUSY:
        return self->busy.load() ? 1 : 0;
    case qbprotocol::MSG_TOOLBAR_REFRESH:
        ++self->toolbarRefreshes;
        break;
    case kStop:
        qb::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return qb::DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace qbtest
