/*
 * Builds and drives the GTK main window: a menu bar, a toolbar with previous and next buttons, a
 * page label and a zoom choice, and a notebook that holds one DocumentTab per open document.
 * apply() takes a ViewerSnapshot and brings the tabs and menus in line with it. What the user does
 * (switching or closing tabs, choosing menu items) goes back out through the Actions callbacks.
 * tabs_, sources_ and the notebook pages are kept in the same order, so a notebook page index is
 * also a tabs_ index. A 100 ms timer makes the GTK window follow the visibility of mainWindow_.
 */
#include "window/gtk_main_window.h"

#include "ui/viewer_state.h"
#include "window/page_view.h"

#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qbhost {
namespace {

using qbapi::AlertIcon;

// One entry of the zoom combo box; the combo's active index selects the entry in kZooms.
struct ZoomChoice {
    const char* label;
    ZoomMode mode;
    double percent;
};

// Order matters: the combo's rows are appended in this order, so row 0 (Fit width) is the zoom
// chosen at start. Fit modes ignore percent.
constexpr ZoomChoice kZooms[] = {
    {"Fit width", ZoomMode::FitWidth, 100}, {"Fit page", ZoomMode::FitPage, 100},
    {"50 %", ZoomMode::Percent, 50},        {"75 %", ZoomMode::Percent, 75},
    {"100 %", ZoomMode::Percent, 100},      {"150 %", ZoomMode::Percent, 150},
    {"200 %", ZoomMode::Percent, 200},      {"400 %", ZoomMode::Percent, 400},
};

// Path-only sources match when the paths match. Byte sources match when they share the same bytes
// object or hold equal contents, so an unchanged document is not reloaded.
bool sameSource(const DocumentSource& a, const DocumentSource& b) {
    if (a.path != b.path || bool(a.bytes) != bool(b.bytes))
        return false;
    return !a.bytes || a.bytes == b.bytes || *a.bytes == *b.bytes;
}

// Any icon not listed, including a plain notice, shows as an information dialog.
GtkMessageType messageType(AlertIcon icon) {
    switch (icon) {
    case AlertIcon::Caution:
        return GTK_MESSAGE_WARNING;
    case AlertIcon::Stop:
        return GTK_MESSAGE_ERROR;
    case AlertIcon::Question:
        return GTK_MESSAGE_QUESTION;
    default:
        return GTK_MESSAGE_INFO;
    }
}

// Per-item handler data: the item's name and the window's Actions. It is freed by dropMenuAction
// when the item's handler goes away.
struct MenuAction {
    std::string name;
    const GtkMainWindow::Actions* actions;
};

// Key under which each leaf item keeps its name, so menuShown can find the items whose state it
// must ask for.
constexpr const char* kItemName = "qb-item-name";

// Runs the named item through the window's Actions.
void menuActivated(GtkMenuItem*, gpointer data) {
    auto* action = static_cast<MenuAction*>(data);
    action->actions->runItem(action->name);
}

// Destroy notify for the activate handler, so each MenuAction lives exactly as long as its item's
// connection.
void dropMenuAction(gpointer data, GClosure*) {
    delete static_cast<MenuAction*>(data);
}

// An item's enabled test may answer differently each time (a document opened, a selection
// made): the states are asked again whenever the menu opens, not only when the model changes.
void menuShown(GtkWidget* menu, gpointer data) {
    // Only children tagged with kItemName are leaf items; submenu headers are skipped and keep the
    // state the snapshot gave them.
    auto* actions = static_cast<const GtkMainWindow::Actions*>(data);
    std::vector<GtkWidget*> items;
    std::vector<std::string> names;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = children; l; l = l->next) {
        if (auto* name =
                static_cast<const char*>(g_object_get_data(G_OBJECT(l->data), kItemName))) {
            items.push_back(GTK_WIDGET(l->data));
            names.emplace_back(name);
        }
    }
    g_list_free(children);
    // With no leaf items there is nothing to ask, and the model is not called at all.
    if (names.empty())
        return;
    std::optional<std::vector<bool>> enabled = actions->itemStates(names);
    // No answer, or a count that does not match the items (for example 3 answers for 4 items),
    // leaves every item as it was rather than apply states to the wrong items.
    if (!enabled || enabled->size() != items.size())
        return;
    for (std::size_t i = 0; i < items.size(); ++i)
        gtk_widget_set_sensitive(items[i], (*enabled)[i]);
}

// Builds one menu level from the nodes, recursing into submenus. actions must outlive the menu,
// because both the handlers and the show hook keep a pointer to it.
GtkWidget* menuFor(const std::vector<MenuNode>& nodes, const GtkMainWindow::Actions& actions) {
    GtkWidget* menu = gtk_menu_new();
    for (const MenuNode& node : nodes) {
        GtkWidget* item = gtk_menu_item_new_with_label(node.title.c_str());
        gtk_widget_set_sensitive(item, node.enabled);
        if (node.isItem) {
            // The name string is owned by the item and freed with it.
            g_object_set_data_full(G_OBJECT(item), kItemName, g_strdup(node.name.c_str()), g_free);
            g_signal_connect_data(item, "activate", G_CALLBACK(&menuActivated),
                                  new MenuAction{node.name, &actions}, &dropMenuAction,
                                  GConnectFlags(0));
        } else {
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menuFor(node.children, actions));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    // Each menu level, submenus included, asks for its own item states when shown.
    g_signal_connect(menu, "show", G_CALLBACK(&menuShown),
                     const_cast<GtkMainWindow::Actions*>(&actions));
    return menu;
}

// The print operation's state between its signals.
struct PrintJob {
    // Copied when the job is made, so printing does not depend on the caller's source after the
    // call.
    DocumentSource source;
    QbPageView* view = nullptr;
    std::function<void()> finished;
    bool told = false;  // finished() ran
    bool async = false; // the run returned before the job ended: "done" cleans up
    // qb_page_view_close accepts null, so a job whose document never opened is still freed
    // cleanly.
    ~PrintJob() { qb_page_view_close(view); }
    // Runs finished at most once, whether "done" or showPrintDialog reaches it first.
    void finish() {
        if (!told) {
            told = true;
            finished();
        }
    }
};

// Opens a separate view of the document for printing. An empty path means the source is bytes.
void beginPrint(GtkPrintOperation* op, GtkPrintContext*, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    const DocumentSource& s = job->source;
    job->view = s.path.empty() ? qb_page_view_open(nullptr,
                                                   reinterpret_cast<const unsigned char*>(
                                                       s.bytes ? s.bytes->data() : nullptr),
                                                   s.bytes ? s.bytes->size() : 0)
                               : qb_page_view_open(s.path.c_str(), nullptr, 0);
    // At least one page is always reported. When the document fails to open, that page is left
    // undrawn, because drawPrintPage returns early.
    gtk_print_operation_set_n_pages(op, job->view ? std::max(1, qb_page_view_count(job->view)) : 1);
}

// Each page scaled to fit the paper, drawn at the printer's resolution.
void drawPrintPage(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    float w = 0, h = 0;
    // Pages that cannot be measured, or that have no area, are skipped.
    if (!job->view || !qb_page_view_size(job->view, page, &w, &h) || w <= 0 || h <= 0)
        return;
    double paperW = gtk_print_context_get_width(context);
    double paperH = gtk_print_context_get_height(context);
    // Fit keeps the aspect ratio. Example: a 612×792 pt page on 595×842 pt paper gives fit =
    // min(0.972, 1.063) = 0.972.
    double fit = std::min(paperW / w, paperH / h);
    // Printer resolution is limited to 72–600 dpi to bound the image size. At 300 dpi with fit
    // 0.972, pixelsPerPoint = 0.972 × 300 / 72 ≈ 4.05, giving a 2480×3209 pixel image.
    double dpi = std::clamp(gtk_print_context_get_dpi_x(context), 72.0, 600.0);
    double pixelsPerPoint = fit * dpi / 72.0;
    int pw = std::max(1, static_cast<int>(std::ceil(w * pixelsPerPoint)));
    int ph = std::max(1, static_cast<int>(std::ceil(h * pixelsPerPoint)));
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    // The image's pixels are written directly by MuPDF: flush before and mark_dirty after keep
    // cairo consistent with the raw write.
    cairo_surface_flush(image);
    qb_page_view_draw(job->view, page, static_cast<float>(pixelsPerPoint),
                      cairo_image_surface_get_data(image), pw, ph,
                      cairo_image_surface_get_stride(image));
    cairo_surface_mark_dirty(image);
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_save(cr);
    // Scaling by fit/pixelsPerPoint, which equals 72/dpi, maps the high-resolution pixels back to
    // points. In the example, 2480 px × 0.24 ≈ 595 pt, the paper's width.
    cairo_scale(cr, fit / pixelsPerPoint, fit / pixelsPerPoint);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

} // namespace

// Widgets are built before any signal is connected.
GtkMainWindow::GtkMainWindow(QbWindow* mainWindow, Actions actions)
    : mainWindow_(mainWindow), actions_(std::move(actions)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Quillboard PDF Host");
    gtk_window_set_default_size(GTK_WINDOW(window_), 900, 700);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menubar_ = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(box), menubar_, FALSE, FALSE, 0);

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* previous = gtk_button_new_from_icon_name("go-up", GTK_ICON_SIZE_BUTTON);
    GtkWidget* next = gtk_button_new_from_icon_name("go-down", GTK_ICON_SIZE_BUTTON);
    pageLabel_ = gtk_label_new("");
    zoom_ = gtk_combo_box_text_new();
    for (const ZoomChoice& z : kZooms)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(zoom_), z.label);
    // Set before "changed" is connected, so the initial choice does not run zoomChosen.
    gtk_combo_box_set_active(GTK_COMBO_BOX(zoom_), 0);
    gtk_box_pack_start(GTK_BOX(bar), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), pageLabel_, FALSE, FALSE, 6);
    gtk_box_pack_end(GTK_BOX(bar), zoom_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 2);

    notebook_ = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook_), TRUE);
    gtk_box_pack_start(GTK_BOX(box), notebook_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    g_signal_connect(notebook_, "switch-page", G_CALLBACK(&GtkMainWindow::switchedPage), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkMainWindow::keyPressed), this);
    g_signal_connect_swapped(
        zoom_, "changed",
        G_CALLBACK(+[](gpointer self) { static_cast<GtkMainWindow*>(self)->zoomChosen(); }), this);
    // Previous and next step one page from the page currently at the top. They do nothing when no
    // tab is open.
    g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](gpointer self) {
                                 auto* w = static_cast<GtkMainWindow*>(self);
                                 if (DocumentTab* tab = w->currentTab())
                                     tab->goToPage(tab->currentPage() - 1);
                             }),
                             this);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](gpointer self) {
                                 auto* w = static_cast<GtkMainWindow*>(self);
                                 if (DocumentTab* tab = w->currentTab())
                                     tab->goToPage(tab->currentPage() + 1);
                             }),
                             this);
    // Closing the window hides it, as hiding the main window does: the host keeps running.
    g_signal_connect_swapped(window_, "delete-event", G_CALLBACK(+[](gpointer self) -> gboolean {
                                 // Hides the main window itself and returns TRUE so GTK does not
                                 // destroy the widget. followVisibility then sees the hidden state
                                 // and hides the GTK window.
                                 qb::ShowWindow(static_cast<GtkMainWindow*>(self)->mainWindow_,
                                                qb::SW_HIDE);
                                 return TRUE;
                             }),
                             this);
    gtk_widget_show_all(box);
    // Runs once at once so the window matches at start, then polls every 100 ms.
    followVisibility(this);
    visibilityTimer_ = g_timeout_add(100, &GtkMainWindow::followVisibility, this);
}

GtkMainWindow::~GtkMainWindow() {
    // The timer and signal handlers are removed first, so none of them runs on this object while
    // tabs and widgets are being torn down.
    g_source_remove(visibilityTimer_);
    g_signal_handlers_disconnect_by_data(notebook_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    // Tabs are dropped before the window is destroyed.
    tabs_.clear();
    gtk_widget_destroy(window_);
}

gboolean GtkMainWindow::followVisibility(gpointer self) {
    auto* w = static_cast<GtkMainWindow*>(self);
    bool visible = qb::IsWindowVisible(w->mainWindow_);
    // Only acts on a change, so a window the user has already hidden or shown is not presented
    // again on every tick.
    if (visible != w->shown_) {
        w->shown_ = visible;
        if (visible)
            gtk_window_present(GTK_WINDOW(w->window_));
        else
            gtk_widget_hide(w->window_);
    }
    return G_SOURCE_CONTINUE;
}

DocumentTab* GtkMainWindow::currentTab() const {
    // Returns -1 when the notebook is empty, which gives null here.
    int index = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook_));
    return index >= 0 && index < static_cast<int>(tabs_.size()) ? tabs_[index].get() : nullptr;
}

void GtkMainWindow::updatePageLabel() {
    DocumentTab* tab = currentTab();
    // Shown 1-based: a tab at its first page of 12 reads "Page 1 of 12". The label is empty when
    // no tab is open.
    std::string text = tab ? "Page " + std::to_string(tab->currentPage() + 1) + " of " +
                                 std::to_string(tab->pageCount())
                           : "";
    gtk_label_set_text(GTK_LABEL(pageLabel_), text.c_str());
}

void GtkMainWindow::zoomChosen() {
    int choice = gtk_combo_box_get_active(GTK_COMBO_BOX(zoom_));
    // The zoom applies to every tab, not only the visible one.
    if (choice < 0 || choice >= static_cast<int>(std::size(kZooms)))
        return;
    for (auto& tab : tabs_)
        tab->setZoom(kZooms[choice].mode, kZooms[choice].percent);
}

GtkWidget* GtkMainWindow::tabLabel(const TabSnapshot& tab) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(tab.title.c_str()), FALSE, FALSE, 0);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close", GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    // The tab's number is captured rather than its index, because indices shift when earlier tabs
    // close.
    int number = tab.number;
    // Freed by the destroy notify below when the button's handler is dropped.
    auto* closeTab = new std::function<void()>([this, number] { actions_.close(number); });
    g_signal_connect_data(
        close, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer f) { (*static_cast<std::function<void()>*>(f))(); }),
        closeTab, [](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); },
        GConnectFlags(0));
    gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    return box;
}

void GtkMainWindow::applyTabs(const ViewerSnapshot& snapshot) {
    // Closed documents go, new ones come at the end, changed ones are read again.
    for (std::size_t i = tabs_.size(); i-- > 0;) {
        // The loop walks backwards so erasing entry i does not shift entries not yet visited. The
        // notebook page, the tab and the source at i are removed together to keep the three in
        // step.
        auto kept =
            std::find_if(snapshot.tabs.begin(), snapshot.tabs.end(),
                         [&](const TabSnapshot& t) { return t.number == tabs_[i]->number(); });
        if (kept == snapshot.tabs.end()) {
            gtk_notebook_remove_page(GTK_NOTEBOOK(notebook_), static_cast<gint>(i));
            tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(i));
            sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (!sameSource(sources_[i], kept->source)) {
            // Reloaded only when the source really differs, so an unchanged snapshot keeps the
            // tab's scroll position and cached images.
            tabs_[i]->reload(kept->source);
            sources_[i] = kept->source;
        }
    }
    for (const TabSnapshot& t : snapshot.tabs) {
        // Tabs are matched by number; any snapshot tab not yet shown is new and is appended at the
        // end.
        if (std::any_of(tabs_.begin(), tabs_.end(),
                        [&](auto& tab) { return tab->number() == t.number; }))
            continue;
        auto tab = std::make_unique<DocumentTab>(t);
        // New tabs take the zoom currently chosen; max guards the -1 that means no row is active.
        int choice = std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(zoom_)));
        tab->setZoom(kZooms[choice].mode, kZooms[choice].percent);
        tab->onPageChanged([this] { updatePageLabel(); });
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), tab->widget(), tabLabel(t));
        tabs_.push_back(std::move(tab));
        sources_.push_back(t.source);
    }
    // If no tab has activeNumber, the current page is left as it is.
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i]->number() == snapshot.activeNumber)
            gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook_), static_cast<gint>(i));
}

// The menu bar is rebuilt from scratch on each apply. Destroying the old items also frees their
// MenuAction data.
void GtkMainWindow::applyMenus(const std::vector<MenuNode>& menus) {
    GList* old = gtk_container_get_children(GTK_CONTAINER(menubar_));
    for (GList* l = old; l; l = l->next)
        gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(old);
    for (const MenuNode& menu : menus) {
        GtkWidget* item = gtk_menu_item_new_with_label(menu.title.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menuFor(menu.children, actions_));
        gtk_menu_shell_append(GTK_MENU_SHELL(menubar_), item);
    }
    gtk_widget_show_all(menubar_);
}

void GtkMainWindow::apply(const ViewerSnapshot& snapshot) {
    // While syncing_ is set, notebook page switches caused by adding, removing or selecting tabs
    // are not reported back as user activations.
    syncing_ = true;
    applyTabs(snapshot);
    applyMenus(snapshot.menus);
    syncing_ = false;
    // Refreshed after syncing, because the current tab or its page count may have changed.
    updatePageLabel();
}

void GtkMainWindow::switchedPage(GtkNotebook*, GtkWidget* page, guint, gpointer self) {
    // Only a switch the user made calls activate, because syncing_ filters those caused by apply.
    auto* w = static_cast<GtkMainWindow*>(self);
    for (auto& tab : w->tabs_)
        if (tab->widget() == page && !w->syncing_)
            w->actions_.activate(tab->number());
    // The label follows once the switch is done.
    g_idle_add(
        +[](gpointer self) -> gboolean {
            // Deferred to idle because, during switch-page, the notebook may still report the old
            // page as current.
            static_cast<GtkMainWindow*>(self)->updatePageLabel();
            return G_SOURCE_REMOVE;
        },
        self);
}

gboolean GtkMainWindow::keyPressed(GtkWidget*, GdkEventKey* event, gpointer self) {
    DocumentTab* tab = static_cast<GtkMainWindow*>(self)->currentTab();
    // Returning FALSE lets GTK deliver the key as usual when no tab is open.
    if (tab == nullptr)
        return FALSE;
    switch (event->keyval) {
    case GDK_KEY_Page_Down:
        tab->goToPage(tab->currentPage() + 1);
        return TRUE;
    case GDK_KEY_Page_Up:
        tab->goToPage(tab->currentPage() - 1);
        return TRUE;
    case GDK_KEY_Home:
        tab->goToPage(0);
        return TRUE;
    case GDK_KEY_End:
        tab->goToPage(tab->pageCount() - 1);
        return TRUE;
    default:
        return FALSE;
    }
}

void GtkMainWindow::showAlert(AlertIcon icon, const std::string& message,
                              const std::vector<std::string>& buttons,
                              std::function<void(int)> answered) {
    // The dialog is modal for the main window, and its buttons are added below rather than taken
    // from a preset.
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, messageType(icon),
                               GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Quillboard PDF Host");
    // With no buttons given, a single OK button is shown.
    std::vector<std::string> labels = buttons.empty() ? std::vector<std::string>{"OK"} : buttons;
    for (std::size_t i = 0; i < labels.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), labels[i].c_str(), static_cast<gint>(i + 1));
    auto* callback = new std::function<void(int)>(std::move(answered));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer f) {
            // Closing the dialog otherwise answers with its last button.
            int button = response > 0 ? response : -1;
            // Negative responses, such as closing the dialog by its window, reach the callback as
            // -1.
            auto* call = static_cast<std::function<void(int)>*>(f);
            gtk_widget_destroy(GTK_WIDGET(d));
            (*call)(button);
        }),
        callback, [](gpointer f, GClosure*) { delete static_cast<std::function<void(int)>*>(f); },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
}

void GtkMainWindow::showPrintDialog(const DocumentSource& source, const std::string& title,
                                    std::function<void()> finished) {
    // The job is shared by the begin-print, draw-page and done handlers, and is freed exactly
    // once: in "done" when the run went asynchronous, otherwise at the end of this method.
    GtkPrintOperation* op = gtk_print_operation_new();
    auto* job = new PrintJob{source, nullptr, std::move(finished)};
    gtk_print_operation_set_job_name(op, title.c_str());
    // Points match the page sizes MuPDF reports, which drawPrintPage relies on.
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_print_operation_set_allow_async(op, TRUE);
    g_signal_connect(op, "begin-print", G_CALLBACK(&beginPrint), job);
    g_signal_connect(op, "draw-page", G_CALLBACK(&drawPrintPage), job);
    g_signal_connect(op, "done",
                     G_CALLBACK(+[](GtkPrintOperation* o, GtkPrintOperationResult, gpointer data) {
                         auto* j = static_cast<PrintJob*>(data);
                         j->finish();
                         // Only an asynchronous run frees the job here; otherwise showPrintDialog
                         // is still using it and frees it itself.
                         if (j->async) {
                             delete j;
                             g_object_unref(o);
                         }
                     }),
                     job);
    // A test (or a script) names a file to print into instead of asking.
    const char* exportTo = std::getenv("QB_PRINT_TO_FILE");
    GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
    // When set, the job goes straight to the named file without showing a dialog.
    if (exportTo && *exportTo) {
        gtk_print_operation_set_export_filename(op, exportTo);
        action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    }
    GError* error = nullptr;
    GtkPrintOperationResult result =
        gtk_print_operation_run(op, action, GTK_WINDOW(window_), &error);
    // Failures are only logged; finished still runs below.
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR)
        HostLog(std::string("window: printing failed: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    // "done" may come before run returns, after it, or (when the dialog was cancelled) never.
    if (result == GTK_PRINT_OPERATION_RESULT_IN_PROGRESS && !job->told) {
        // The job and operation stay alive until "done"; finish has not run yet.
        job->async = true;
        return;
    }
    // Covers completed, cancelled and failed runs, and any "done" that arrived before run
    // returned; told keeps finished from running twice.
    job->finish();
    delete job;
    g_object_unref(op);
}

} // namespace qbhost
