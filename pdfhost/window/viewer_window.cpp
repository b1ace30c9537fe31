/*
 * Runs the GTK window on a thread of its own and passes work both ways between it and the UI
 * thread. The UI thread sends snapshots and dialog requests through onWindowThread, which queues
 * closures on the GLib main context. The window sends user actions back through
 * Shared::onUiThread, which queues closures under the mutex and posts kMsgWindowActions so that
 * runUiActions drains them. Shared lives as long as the ViewerWindow or any closure holding it,
 * and the window thread's callbacks hold it only weakly.
 */
#include "window/viewer_window.h"

#include "core/host_stop.h"
#include "ui/viewer_documents.h"
#include "ui/viewer_state.h"
#include "window/gtk_main_window.h"
#include "window/viewer_snapshot.h"

#include "platform/window.h"

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace qbhost {

using namespace qbapi;

struct ViewerWindow::Shared {
    QbWindow* mainWindow = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::function<void()>> uiActions; // queued for the UI thread
    std::unique_ptr<GtkMainWindow> gtk;           // window thread only

    // Queues f for the UI thread and wakes it.
    void onUiThread(std::function<void()> f) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            uiActions.push_back(std::move(f));
        }
        // Posted after the lock is released; the message only wakes the UI thread, whose
        // runUiActions takes every action queued so far.
        qb::PostMessage(mainWindow, kMsgWindowActions, 0, 0);
    }
};

namespace {

// How long an opening menu waits for its items' enabled tests; a UI thread busy with a long
// command must not freeze the window.
constexpr auto kMenuStateWait = std::chrono::milliseconds(250);

void onWindowThread(std::function<void()> f) {
    // The closure lives on the heap until GLib calls the destroy function below, after the closure
    // has run once.
    auto* call = new std::function<void()>(std::move(f));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        call, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Serves the UI thread's messages until `done` is ready, as a modal dialog's own loop does;
// gives up when the host is leaving.
template <class T> bool waitServing(std::future<T>& done) {
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (qb::HandleOnePendingMessage())
            continue;
        // Either a message remains that HandleOnePendingMessage did not take, or the host is
        // stopping. Returning false leaves the message to the outer loop, and the caller falls
        // back to its default result.
        if (qb::HasPendingMessages() || HostStopRequested())
            return false; // only a quit is left to handle: the loop outside takes it
        qb::WaitMessage();
    }
    return true;
}

// The viewer is modal while a dialog of the window is open.
class ModalScope {
public:
    ModalScope() : before_(Viewer().modal) { Viewer().modal = true; }
    ~ModalScope() { Viewer().modal = before_; }

private:
    bool before_;
};

} // namespace

std::unique_ptr<ViewerWindow> ViewerWindow::Open(QbWindow* mainWindow) {
    auto shared = std::make_shared<Shared>();
    shared->mainWindow = mainWindow;
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    std::weak_ptr<Shared> weak = shared;
    // Capturing started by reference holds because Open blocks on ready.get() until the thread has
    // set it.
    shared->thread = std::thread([weak, mainWindow, &started] {
        if (!gtk_init_check(nullptr, nullptr)) {
            started.set_value(false);
            return;
        }
        std::shared_ptr<Shared> s = weak.lock();
        GtkMainWindow::Actions actions;
        actions.activate = [weak](int number) {
            if (auto s = weak.lock())
                s->onUiThread([number] { ViewerDocs().activate(ViewerDocs().byNumber(number)); });
        };
        actions.close = [weak](int number) {
            if (auto s = weak.lock())
                s->onUiThread([number] { ViewerDocs().close(ViewerDocs().byNumber(number)); });
        };
        actions.runItem = [weak](const std::string& name) {
            if (auto s = weak.lock())
                s->onUiThread([name] {
                    std::string problem = Viewer().runItem(name);
                    if (!problem.empty())
                        HostLog("window: " + problem);
                });
        };
        actions.itemStates =
            [weak](const std::vector<std::string>& names) -> std::optional<std::vector<bool>> {
            auto s = weak.lock();
            if (!s)
                return std::nullopt;
            // The promise is shared with the queued action, so an answer that arrives after the
            // 250 ms wait was abandoned still has a promise to set.
            auto answer = std::make_shared<std::promise<std::vector<bool>>>();
            std::future<std::vector<bool>> states = answer->get_future();
            s->onUiThread([answer, names] { answer->set_value(ItemsEnabled(names)); });
            if (states.wait_for(kMenuStateWait) != std::future_status::ready)
                return std::nullopt;
            return states.get();
        };
        s->gtk = std::make_unique<GtkMainWindow>(mainWindow, std::move(actions));
        // Dropped before gtk_main, so the window thread holds Shared only weakly and the
        // destruction of the ViewerWindow is what ends it.
        s.reset();
        started.set_value(true);
        gtk_main();
    });
    if (!ready.get()) {
        shared->thread.join();
        HostLog("no display could be opened: running without a window");
        return nullptr;
    }
    std::unique_ptr<ViewerWindow> window(new ViewerWindow(shared));
    // Registered only once the window exists; the first viewerChanged then fills it with the
    // current model.
    Viewer().observer = window.get();
    window->viewerChanged();
    HostLog("window: shown on the display");
    return window;
}

ViewerWindow::ViewerWindow(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

ViewerWindow::~ViewerWindow() {
    // Unregistered first so that no further snapshots are queued during teardown. The GTK window
    // is destroyed on its own thread, which then leaves gtk_main and is joined.
    Viewer().observer = nullptr;
    std::shared_ptr<Shared> shared = shared_;
    onWindowThread([shared] {
        shared->gtk.reset();
        gtk_main_quit();
    });
    shared_->thread.join();
}

void ViewerWindow::viewerChanged() {
    // Taken here on the UI thread; the window thread only ever reads this copy.
    auto snapshot = std::make_shared<ViewerSnapshot>(TakeSnapshot());
    std::shared_ptr<Shared> shared = shared_;
    onWindowThread([shared, snapshot] {
        if (shared->gtk)
            shared->gtk->apply(*snapshot);
    });
}

ASInt32 ViewerWindow::alert(AlertIcon icon, const std::string& message,
                            const std::vector<std::string>& buttons) {
    ModalScope modal;
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> done = answer->get_future();
    std::shared_ptr<Shared> shared = shared_;
    onWindowThread([shared, answer, icon, message, buttons] {
        if (!shared->gtk) {
            answer->set_value(1);
            return;
        }
        shared->gtk->showAlert(icon, message, buttons, [shared, answer](int button) {
            answer->set_value(button);
            // The empty action only posts a message, which wakes waitServing from WaitMessage so
            // that it sees the answer.
            shared->onUiThread([] {});
        });
    });
    if (!waitServing(done))
        return static_cast<ASInt32>(std::max<std::size_t>(1, buttons.size()));
    return done.get();
}

void ViewerWindow::printDialog(AVDoc doc) {
    ModalScope modal;
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::shared_ptr<Shared> shared = shared_;
    // The source and title are read here, because the window thread must not touch the model.
    DocumentSource source = SourceOf(doc);
    std::string title = doc->title;
    onWindowThread([shared, finished, source, title] {
        if (!shared->gtk) {
            finished->set_value();
            return;
        }
        shared->gtk->showPrintDialog(source, title, [shared, finished] {
            finished->set_value();
            shared->onUiThread([] {});
        });
    });
    waitServing(done);
}

void ViewerWindow::runUiActions() {
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Swapping under the lock and running outside it lets an action queue further actions
        // without deadlock; those are run on the next message.
        actions.swap(shared_->uiActions);
    }
    for (auto& action : actions)
        action();
}

} // namespace qbhost
