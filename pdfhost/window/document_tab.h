// One tab of the window: a document's pages stacked in a scrolled area, drawn by MuPDF as they
// come into view, at the zoom the window chose. Window thread only.
#pragma once

#include "window/viewer_snapshot.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct QbPageView;

namespace qbhost {

enum class ZoomMode { FitWidth, FitPage, Percent };

class DocumentTab {
public:
    explicit DocumentTab(const TabSnapshot& tab);
    ~DocumentTab();
    DocumentTab(const DocumentTab&) = delete;
    DocumentTab& operator=(const DocumentTab&) = delete;

    GtkWidget* widget() const { return scroller_; }
    int number() const { return number_; }
    int pageCount() const { return static_cast<int>(sizes_.size()); }
    // The page at the top of the view, from 0.
    int currentPage() const;
    void goToPage(int page);
    void setZoom(ZoomMode mode, double percent);
    // Replaces the pages by those of a newer state of the document.
    void reload(const DocumentSource& source);
    // Told whenever the current page may have changed.
    void onPageChanged(std::function<void()> callback) { pageChanged_ = std::move(callback); }

private:
    struct Size {
        double width, height; // points
    };
    static gboolean drawThunk(GtkWidget*, cairo_t* cr, gpointer self);
    static void viewChanged(GtkAdjustment*, gpointer self);
    static void allocated(GtkWidget*, GdkRectangle*, gpointer self);
    void open(const DocumentSource& source);
    void draw(cairo_t* cr);
    void relayout();
    double scale() const;
    double pageTop(int page) const;
    cairo_surface_t* pageImage(int page, int width, int height);

    int number_;
    QbPageView* view_ = nullptr;
    std::vector<Size> sizes_;
    ZoomMode mode_ = ZoomMode::FitWidth;
    double percent_ = 100;
    double lastScale_ = 0;
    std::map<int, cairo_surface_t*> images_; // drawn pages at lastScale_
    GtkWidget* scroller_;
    GtkWidget* area_;
    std::function<void()> pageChanged_;
};

} // namespace qbhost
