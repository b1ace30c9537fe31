// Window classes and the windows of this process.
#include "window_internal.h"

#include <map>
#include <vector>

namespace qb {
namespace detail {
namespace {

// Leaked on purpose: the publisher thread may look windows up while the process exits.
struct Registry {
    // Guards all three maps; FindLocalWindow takes it too, including when called from the
    // publisher thread.
    std::mutex mutex;
    std::map<std::string, WNDCLASS> classes;
    // A std::map node never moves, so the c_str() kept in each stored WNDCLASS stays valid;
    // entries are never erased here, and emplace keeps an existing one when a class is registered
    // again after UnregisterClass.
    std::map<std::string, std::string> classNames; // storage behind lpszClassName
    std::map<uint32_t, std::shared_ptr<Window>> windows;
};

Registry& GetRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

thread_local std::string t_lastError;

// Class names become socket file names: one path component of modest length.
bool IsValidClassName(const std::string& name) {
    // For example "main" passes, while "a/b", "..", an empty name or a name of 65 characters
    // fails.
    return !name.empty() && name.size() <= 64 && name.find('/') == std::string::npos &&
           name != "." && name != "..";
}

} // namespace

std::shared_ptr<Window> FindLocalWindow(uint32_t value) {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(value);
    return it == registry.windows.end() ? nullptr : it->second;
}

void SetLastWindowError(const std::string& text) {
    t_lastError = text;
}

void ForgetWindowsOf(const ThreadQueue* queue) {
    std::vector<uint32_t> gone;
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (auto it = registry.windows.begin(); it != registry.windows.end();) {
            if (it->second->queue.get() == queue) {
                gone.push_back(it->first);
                it = registry.windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The windows are unpublished after the registry lock is released, so the registry mutex is
    // not held while the publisher's mutex is taken here.
    for (uint32_t value : gone)
        UnpublishWindow(value);
}

} // namespace detail

using namespace detail;

std::string LastWindowError() {
    return t_lastError;
}

bool RegisterClass(const WNDCLASS& windowClass) {
    if (!windowClass.lpszClassName || !windowClass.lpfnWndProc ||
        !IsValidClassName(windowClass.lpszClassName))
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::string name = windowClass.lpszClassName;
    // A duplicate name is refused and the first registration is kept.
    if (registry.classes.count(name))
        return false;
    WNDCLASS stored = windowClass;
    stored.lpszClassName = registry.classNames.emplace(name, name).first->second.c_str();
    registry.classes.emplace(name, stored);
    return true;
}

bool UnregisterClass(const char* className) {
    if (!className)
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A class stays registered while any window of this process uses it.
    for (const auto& entry : registry.windows)
        if (entry.second->className == className)
            return false; // still in use
    return registry.classes.erase(className) > 0;
}

HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                    int x, int y, int width, int height, HWND owner, void* /*menu*/, void* instance,
                    void* param) {
    auto window = std::make_shared<Window>();
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // A null class name is treated as unregistered.
        auto it = className ? registry.classes.find(className) : registry.classes.end();
        if (it == registry.classes.end()) {
            SetLastWindowError(std::string("window class not registered: ") +
                               (className ? className : "(null)"));
            return nullptr;
        }
        window->className = className;
        window->proc = it->second.lpfnWndProc;
    }
    window->title = title ? title : "";
    window->queue = CurrentQueue();
    window->owner = std::this_thread::get_id();
    window->visible = (style & WS_VISIBLE) != 0;
    // The window is published before it enters the map, so a request arriving in between finds no
    // window and is answered kWireNoWindow; on failure the publisher has already set the error.
    window->value = AllocateAndPublish(window->className);
    if (window->value == 0)
        return nullptr;
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.windows.emplace(window->value, window);
    }
    HWND hwnd = HwndFromValue(window->value);
    CREATESTRUCT create{param, instance, owner, height,    width,  y,
                        x,     style,    title, className, exStyle};
    // A procedure that returns -1 to WM_CREATE gets its window destroyed, so it also receives
    // WM_DESTROY before the null return.
    if (window->proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        SetLastWindowError("window procedure refused WM_CREATE");
        return nullptr;
    }
    return hwnd;
}

bool DestroyWindow(HWND hwnd) {
    std::shared_ptr<Window> window = FindLocalWindow(HwndToValue(hwnd));
    // Only the owning thread can destroy a window; any other thread, or an unknown handle, gets
    // false.
    if (!window || window->owner != std::this_thread::get_id())
        return false;
    // WM_DESTROY runs while the window is still registered, so the procedure can still use its
    // handle with these functions.
    window->proc(hwnd, WM_DESTROY, 0, 0);
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.windows.erase(window->value);
    }
    // Sends still queued for it find no window when handled and fail.
    UnpublishWindow(window->value);
    return true;
}

bool IsWindow(HWND hwnd) {
    uint32_t value = HwndToValue(hwnd);
    if (value == 0)
        return false;
    // Value 0 never names a window; any other value is looked up here first and then asked of the
    // owning process over its socket.
    return FindLocalWindow(value) != nullptr || RemotePing(value);
}

bool ShowWindow(HWND hwnd, int command) {
    std::shared_ptr<Window> window = FindLocalWindow(HwndToValue(hwnd));
    if (!window)
        return false;
    // Returns the previous visibility, for example true when hiding a shown window; any command
    // other than SW_HIDE shows it.
    return window->visible.exchange(command != SW_HIDE);
}

bool IsWindowVisible(HWND hwnd) {
    std::shared_ptr<Window> window = FindLocalWindow(HwndToValue(hwnd));
    return window && window->visible;
}

std::string GetWindowText(HWND hwnd) {
    std::shared_ptr<Window> window = FindLocalWindow(HwndToValue(hwnd));
    return window ? window->title : std::string();
}

intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value) {
    std::shared_ptr<Window> window = FindLocalWindow(HwndToValue(hwnd));
    // Only GWLP_USERDATA is stored; any other index reads and writes nothing and returns 0.
    if (!window || index != GWLP_USERDATA)
        return 0;
    return window->userData.exchange(value);
}

intptr_t GetWindowLongPtr(HWND hwnd, int index) {
    std::shared_ptr<Window> window = FindLocalWindow(HwndToValue(hwnd));
    return window && index == GWLP_USERDATA ? window->userData.load() : 0;
}

HWND FindWindow(const char* className, const char* title) {
    if (!className)
        return nullptr;
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const auto& entry : registry.windows) {
            const Window& window = *entry.second;
            // A null title matches any title; the first match in handle order wins.
            if (window.className == className && (!title || window.title == title))
                return HwndFromValue(window.value);
        }
    }
    if (title || !IsValidClassName(className))
        return nullptr; // titles of other processes' windows are not published
    // Windows of other processes are found only by class, through the class socket held by the
    // first live window of that class.
    return HwndFromValue(RemoteFindClass(className));
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
    // Other messages are ignored with result 0; DestroyWindow refuses any caller other than the
    // owner thread.
    if (message == WM_CLOSE)
        DestroyWindow(hwnd);
    return 0;
}

} // namespace qb
