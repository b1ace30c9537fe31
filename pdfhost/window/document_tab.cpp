/*
 * Shows one document as a vertical column of pages in a GTK scrolled window and paints the visible
 * pages with cairo from images rendered by the page view. Page sizes are read once per open into
 * sizes_. scale() turns the zoom mode and the window's allocation into a factor, and pageTop,
 * relayout, currentPage, goToPage and draw all derive positions from it with the same floored
 * heights. Rendered pages are cached by number and dropped whenever the drawing scale changes.
 * Zoom changes and reloads note the current page first and scroll back to it after the new layout.
 */
#include "window/document_tab.h"

#include "window/page_view.h"

#include <algorithm>
#include <cmath>

namespace qbhost {
namespace {

constexpr double kGap = 8;      // pixels between pages and around them
constexpr double kMaxScale = 8; // 576 dpi
// At most this many rendered pages are kept. A new page beyond that evicts the cached page
// farthest from it.
constexpr std::size_t kKeptPages = 12;

} // namespace

DocumentTab::DocumentTab(const TabSnapshot& tab) : number_(tab.number) {
    // The sink gives the tab its own reference to the scroller, which the destructor drops,
    // independent of whatever container later holds it.
    scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
    g_object_ref_sink(scroller_);
    area_ = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(scroller_), area_);
    g_signal_connect(area_, "draw", G_CALLBACK(&DocumentTab::drawThunk), this);
    g_signal_connect(scroller_, "size-allocate", G_CALLBACK(&DocumentTab::allocated), this);
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_));
    g_signal_connect(v, "value-changed", G_CALLBACK(&DocumentTab::viewChanged), this);
    gtk_widget_show_all(scroller_);
    open(tab.source);
}

DocumentTab::~DocumentTab() {
    for (auto& image : images_)
        cairo_surface_destroy(image.second);
    // The signal handlers name this object: the widgets must not outlive it with them.
    g_signal_handlers_disconnect_by_data(area_, this);
    g_signal_handlers_disconnect_by_data(scroller_, this);
    g_signal_handlers_disconnect_by_data(
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_)), this);
    g_object_unref(scroller_);
    // The page view is closed last, after the handlers that draw from it are disconnected.
    qb_page_view_close(view_);
}

void DocumentTab::open(const DocumentSource& source) {
    // A path takes precedence over bytes. When view_ is null after this, the count is 0 and the
    // tab lays out no pages.
    if (!source.path.empty())
        view_ = qb_page_view_open(source.path.c_str(), nullptr, 0);
    else if (source.bytes)
        view_ =
            qb_page_view_open(nullptr, reinterpret_cast<const unsigned char*>(source.bytes->data()),
                              source.bytes->size());
    sizes_.clear();
    int count = view_ ? qb_page_view_count(view_) : 0;
    for (int i = 0; i < count; ++i) {
        float w = 0, h = 0;
        // A page whose size cannot be read gets a fallback size. Every size is at least 1, so the
        // fit divisions in scale() never divide by zero.
        if (!qb_page_view_size(view_, i, &w, &h))
            w = 612, h = 792;
        sizes_.push_back(Size{std::max(1.0f, w), std::max(1.0f, h)});
    }
    relayout();
}

void DocumentTab::reload(const DocumentSource& source) {
    // Read before the view is closed, because currentPage needs the old layout.
    int page = currentPage();
    for (auto& image : images_)
        cairo_surface_destroy(image.second);
    images_.clear();
    qb_page_view_close(view_);
    view_ = nullptr;
    open(source);
    goToPage(page);
}

double DocumentTab::scale() const {
    if (sizes_.empty())
        return 1;
    if (mode_ == ZoomMode::Percent)
        return percent_ / 100.0;
    GtkAllocation box;
    gtk_widget_get_allocation(scroller_, &box);
    double widest = 0, tallest = 0;
    for (const Size& s : sizes_)
        widest = std::max(widest, s.width), tallest = std::max(tallest, s.height);
    // FitWidth leaves the side gaps and 16 more pixels, with at least 16 pixels left: a 640-pixel
    // scroller and a 612-wide page give (640-8-8-16)/612 ≈ 0.99. Any other non-percent mode takes
    // the smaller of the width and height fits, so a whole page fits.
    double byWidth = std::max(16.0, box.width - 2 * kGap - 16) / widest;
    double byPage = std::max(16.0, box.height - 2 * kGap) / tallest;
    return std::clamp(mode_ == ZoomMode::FitWidth ? byWidth : std::min(byWidth, byPage), 0.05,
                      kMaxScale);
}

double DocumentTab::pageTop(int page) const {
    // Heights are floored as draw floors them, so tops match what is painted: at scale 1.5 with
    // 792-high pages, page 2 starts at 8+1188+8+1188+8 = 2400.
    double top = kGap, s = scale();
    for (int i = 0; i < page && i < pageCount(); ++i)
        top += std::floor(sizes_[i].height * s) + kGap;
    return top;
}

void DocumentTab::relayout() {
    double s = scale();
    double width = 0;
    for (const Size& size : sizes_)
        width = std::max(width, std::floor(size.width * s));
    // The height requested is where a page after the last would start, which includes the bottom
    // gap.
    gtk_widget_set_size_request(area_, static_cast<int>(width + 2 * kGap),
                                static_cast<int>(pageTop(pageCount())));
    gtk_widget_queue_draw(area_);
}

void DocumentTab::setZoom(ZoomMode mode, double percent) {
    int page = currentPage();
    mode_ = mode;
    // The percent is clamped to 5 through 800, the upper bound tied to kMaxScale.
    percent_ = std::clamp(percent, 5.0, kMaxScale * 100);
    relayout();
    goToPage(page);
}

int DocumentTab::currentPage() const {
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_));
    // The one-pixel slack makes a position set by goToPage, pageTop(page) - kGap, read back as
    // that page despite small rounding.
    double y = gtk_adjustment_get_value(v) + 1;
    // Scans from the last page down; page 0 is the answer when no later page starts at or above
    // the position.
    for (int i = pageCount() - 1; i > 0; --i)
        if (pageTop(i) - kGap <= y)
            return i;
    return 0;
}

void DocumentTab::goToPage(int page) {
    // An empty document clamps to page 0.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_));
    // The area may not have its new height yet; the adjustment would clamp the value.
    gtk_adjustment_set_upper(v, std::max(gtk_adjustment_get_upper(v), pageTop(pageCount())));
    gtk_adjustment_set_value(v, pageTop(page) - kGap);
}

cairo_surface_t* DocumentTab::pageImage(int page, int width, int height) {
    auto found = images_.find(page);
    if (found != images_.end())
        return found->second;
    if (images_.size() >= kKeptPages) {
        // Keep the pages nearest the one asked for.
        auto far = std::max_element(images_.begin(), images_.end(), [&](auto& a, auto& b) {
            // With 12 pages cached, holding pages 10 through 21, a request for page 30 evicts page
            // 10, which lies 20 away.
            return std::abs(a.first - page) < std::abs(b.first - page);
        });
        cairo_surface_destroy(far->second);
        images_.erase(far);
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Flushed before the page view writes straight into the pixel data and marked dirty
    // afterwards, as cairo requires for direct access.
    cairo_surface_flush(image);
    // Renders at lastScale_, which draw sets before it asks for any page. A failed render fills
    // every byte with 0xFF, an opaque white ARGB32 image, and it is cached like a good one.
    if (!qb_page_view_draw(view_, page, static_cast<float>(lastScale_),
                           cairo_image_surface_get_data(image), width, height,
                           cairo_image_surface_get_stride(image)))
        std::fill_n(cairo_image_surface_get_data(image),
                    static_cast<std::size_t>(cairo_image_surface_get_stride(image)) * height, 0xFF);
    cairo_surface_mark_dirty(image);
    images_[page] = image;
    return image;
}

void DocumentTab::draw(cairo_t* cr) {
    double s = scale();
    // A new scale leaves every cached image at the wrong size, so all of them are dropped.
    if (s != lastScale_) {
        for (auto& image : images_)
            cairo_surface_destroy(image.second);
        images_.clear();
        lastScale_ = s;
    }
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    double top = kGap;
    // The loop stops once a page starts below the clip's bottom. Pages ending above its top are
    // skipped without being rendered, so only visible pages enter the cache.
    for (int i = 0; i < pageCount() && top < y1; ++i) {
        int w = static_cast<int>(std::floor(sizes_[i].width * s));
        int h = static_cast<int>(std::floor(sizes_[i].height * s));
        if (top + h > y0 && w > 0 && h > 0) {
            cairo_set_source_surface(cr, pageImage(i, w, h), kGap, top);
            cairo_paint(cr);
        }
        top += h + kGap;
    }
}

gboolean DocumentTab::drawThunk(GtkWidget*, cairo_t* cr, gpointer self) {
    static_cast<DocumentTab*>(self)->draw(cr);
    // Returning TRUE stops further handlers for this draw.
    return TRUE;
}

void DocumentTab::viewChanged(GtkAdjustment*, gpointer self) {
    auto* tab = static_cast<DocumentTab*>(self);
    if (tab->pageChanged_)
        tab->pageChanged_();
}

void DocumentTab::allocated(GtkWidget*, GdkRectangle*, gpointer self) {
    auto* tab = static_cast<DocumentTab*>(self);
    // Fit modes depend on the allocation, so a resize that changes the scale relays out the area;
    // a percent zoom ignores resizes.
    if (tab->mode_ != ZoomMode::Percent && tab->scale() != tab->lastScale_)
        tab->relayout();
}

} // namespace qbhost
