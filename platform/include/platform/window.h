// Windows, window classes and messages, within a process and across processes.
//
// A window belongs to the thread that created it: its window procedure runs only on that thread,
// either directly (a send from the same thread) or when that thread handles its messages
// (GetMessage, PeekMessage, HandleOnePendingMessage, or while it waits for a send of its own).
// Every window is also reachable from other processes of the same user through a Unix socket in
// the runtime dir ("hwnd-<handle>", and "class-<ClassName>" for lookup by class). A send from
// another process blocks until the owner thread has handled the message, so nested sends happen
// exactly where the owner lets messages run. Messages carry integers only across processes.
// Messages that close or end a window (WM_CLOSE, WM_DESTROY, WM_QUIT and the like) are refused
// when they come from another process. A connection that has not delivered a whole request
// within a few seconds is closed, and when too many are waiting the oldest is dropped, so
// stuck clients cannot keep others from a window.
#pragma once

#include <cstdint>
#include <string>

/* Opaque; the value is a positive 31-bit number, unique among live windows of one runtime dir,
   so that it can travel as decimal text in requests. */
typedef struct QbWindow* HWND;

namespace qb {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;

constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_ACCEPTFILES = 0x00000010;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

constexpr int GWLP_USERDATA = -21;

constexpr unsigned PM_NOREMOVE = 0;
constexpr unsigned PM_REMOVE = 1;

struct WNDCLASS {
    uint32_t style = 0;
    WNDPROC lpfnWndProc = nullptr;
    void* hInstance = nullptr;
    intptr_t hbrBackground = 0;
    const char* lpszClassName = nullptr;
};

// What WM_CREATE receives in lParam (a pointer to this structure, valid during the call).
struct CREATESTRUCT {
    void* lpCreateParams;
    void* hInstance;
    HWND hwndParent;
    int cy, cx, y, x;
    uint32_t style;
    const char* lpszName;
    const char* lpszClass;
    uint32_t dwExStyle;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Handle <-> number, for handles that travel as decimal text.
inline uint32_t HwndToValue(HWND hwnd) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}
inline HWND HwndFromValue(uint64_t value) {
    return value > 0x7FFFFFFF ? nullptr : reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

// Registers a class for this process; false when the name is taken, empty or has no procedure.
bool RegisterClass(const WNDCLASS& windowClass);
bool UnregisterClass(const char* className);

// Creates a window of a registered class owned by the calling thread, publishes it to other
// processes and sends it WM_CREATE (a result of -1 destroys it again). Hidden unless the style
// has WS_VISIBLE. Null on failure; LastWindowError() says why.
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                    int x, int y, int width, int height, HWND owner, void* menu, void* instance,
                    void* param);
// Sends WM_DESTROY and removes the window. Only the owner thread may destroy a window.
bool DestroyWindow(HWND hwnd);
// True for a live window of this process or one that answers from another process.
bool IsWindow(HWND hwnd);
bool ShowWindow(HWND hwnd, int command);
bool IsWindowVisible(HWND hwnd);
std::string GetWindowText(HWND hwnd);
// Per-window pointer-sized value (GWLP_USERDATA only); windows of this process only.
intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value);
intptr_t GetWindowLongPtr(HWND hwnd, int index);

// First window of the class: this process first, then the runtime dir. Null when none answers.
// A non-null title is compared too, and then only windows of this process are found.
HWND FindWindow(const char* className, const char* title);

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends and waits for the result. While waiting, the calling thread handles messages sent to
// its own windows (never posted ones). Returns 0 when the window does not exist or its owner
// went away; SendMessageChecked tells those apart from a result of 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool SendMessageChecked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Queues the message for the owner thread and returns without waiting for it to be handled.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT to the calling thread's queue.
void PostQuitMessage(int exitCode);

// Handles pending sent messages, then waits for a posted one. False when it is WM_QUIT.
bool GetMessage(MSG* msg);
// Handles pending sent messages, then takes (PM_REMOVE) or looks at a posted one; false if none.
bool PeekMessage(MSG* msg, unsigned removeFlag);
void TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Handles at most one pending message of the calling thread: a sent one first, else one posted
// one (WM_QUIT stays queued). True when one was handled.
bool HandleOnePendingMessage();
// True when something is queued for the calling thread. No system call: safe to ask per pixel.
bool HasPendingMessages();
// Blocks until something is queued for the calling thread.
void WaitMessage();
// The usual loop: GetMessage/TranslateMessage/DispatchMessage until WM_QUIT; returns its code.
int RunMessageLoop();

// True while this thread handles a send from another process whose sender has since closed its
// connection (it died or gave up): nobody will read the result, so a long job may stop. False
// for sends from this process and outside a send. Does not block; cheap enough to poll.
bool CurrentSenderGone();

// Why the last CreateWindowEx/FindWindow/SendMessage of this thread failed.
std::string LastWindowError();

} // namespace qb
