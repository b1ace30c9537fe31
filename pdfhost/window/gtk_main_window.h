// The GTK widgets of the main window: menu bar, page toolbar, document tabs; alert dialogs and
// the print dialog. Window thread only.
#pragma once

#include "pdfhost/api/acro_view.h"
#include "window/document_tab.h"
#include "window/viewer_snapshot.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct QbWindow;

namespace qbhost {

class GtkMainWindow {
public:
    // What users do, to be carried out on the UI thread.
    struct Actions {
        std::function<void(int number)> activate;
        std::function<void(int number)> close;
        std::function<void(const std::string& item)> runItem;
        // The items' enabled tests, asked when their menu opens; nothing when the model did
        // not answer in time (the states shown stay as they were).
        std::function<std::optional<std::vector<bool>>(const std::vector<std::string>& items)>
            itemStates;
    };

    GtkMainWindow(QbWindow* mainWindow, Actions actions);
    ~GtkMainWindow();
    GtkMainWindow(const GtkMainWindow&) = delete;
    GtkMainWindow& operator=(const GtkMainWindow&) = delete;

    void apply(const ViewerSnapshot& snapshot);
    void showAlert(qbapi::AlertIcon icon, const std::string& message,
                   const std::vector<std::string>& buttons, std::function<void(int)> answered);
    void showPrintDialog(const DocumentSource& source, const std::string& title,
                         std::function<void()> finished);

private:
    static void switchedPage(GtkNotebook*, GtkWidget* page, guint, gpointer self);
    static gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean followVisibility(gpointer self);
    void applyTabs(const ViewerSnapshot& snapshot);
    void applyMenus(const std::vector<MenuNode>& menus);
    GtkWidget* tabLabel(const TabSnapshot& tab);
    DocumentTab* currentTab() const;
    void updatePageLabel();
    void zoomChosen();

    QbWindow* mainWindow_;
    Actions actions_;
    GtkWidget* window_;
    GtkWidget* menubar_;
    GtkWidget* notebook_;
    GtkWidget* pageLabel_;
    GtkWidget* zoom_;
    std::vector<std::unique_ptr<DocumentTab>> tabs_;
    std::vector<DocumentSource> sources_; // what each tab was read from, to see it change
    bool syncing_ = false;                // switch-page signals of our own making
    bool shown_ = false;
    guint visibilityTimer_ = 0;
};

} // namespace qbhost
