// Page drawing: the page's document goes to MuPDF as a file or as saved bytes, and MuPDF draws
// the page into the device context's surface through the caller's matrix.
#include "render/page_draw.h"

#include "core/translate.h"
#include "handles/c_handles.h"
#include "model/document_cache.h"
#include "model/pages.h"
#include "render/mupdf_draw.h"
#include "render/pdf_bytes.h"
#include "render/read_ahead.h"
#include "support/cache_settings.h"

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qbhost {
namespace {

using namespace qbapi;

// One MuPDF context per thread, kept so that its store (fonts, glyphs) and the documents it keeps
// open serve later pages.
ScopedMupdf& ThreadContext() {
    // Created empty. ThreadMupdf makes the context at the first draw, and the sweep, forget and
    // count functions do nothing to a thread without one.
    thread_local ScopedMupdf mupdf;
    return mupdf;
}

QbMupdf& ThreadMupdf() {
    ScopedMupdf& mupdf = ThreadContext();
    if (!mupdf)
        mupdf.reset(qb_mupdf_new());
    // If qb_mupdf_new returns null, the holder stays empty, so a later call tries again.
    if (!mupdf)
        Raise(err::kNoMemory);
    return *mupdf;
}

ReadAhead& Ahead() {
    // One read-ahead shared by all threads, unlike the MuPDF contexts, which are per thread.
    static ReadAhead ahead;
    return ahead;
}

// The same CLOCK_MONOTONIC seconds as last_used in mupdf_draw.c, so qb_mupdf_sweep compares like
// with like.
double MonotonicSeconds() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double Real(ASFixed value) {
    // ASFixed is 16.16 fixed point, so 0x18000 gives 1.5.
    return value / 65536.0;
}

QbDrawStatus DrawHere(const QbPdfSource& source, int pages, int index, const float matrix[6],
                      const int box[4], const QbBgrSurface& surface) {
    char message[256];
    return qb_mupdf_draw_page(&ThreadMupdf(), &source, pages, index, matrix, box, &surface, message,
                              sizeof message);
}

QbDrawStatus Draw(const PdfBytes& pdf, int pages, int index, const ASFixedMatrix& m,
                  const DeviceClip& clip, const qb::SurfaceView& view) {
    QbPdfSource source{};
    // Saved bytes go as memory and are never kept or drawn ahead. A file goes by path, and an
    // empty identity becomes null, which also rules out keeping it.
    if (pdf.bytes) {
        source.data = pdf.bytes->getBuffer();
        source.size = pdf.bytes->getSize();
    } else {
        source.path = pdf.path.c_str();
        source.identity = pdf.identity.empty() ? nullptr : pdf.identity.c_str();
    }
    // ASFixedMatrix h and v are the translation, placed as e and f of MuPDF's {a b c d e f}.
    const float matrix[6] = {float(Real(m.a)), float(Real(m.b)), float(Real(m.c)),
                             float(Real(m.d)), float(Real(m.h)), float(Real(m.v))};
    const int box[4] = {clip.x0, clip.y0, clip.x1, clip.y1};
    QbBgrSurface surface{view.bits, view.width, view.height, view.stride};
    // Only a file with an identity uses the read-ahead; every other source is drawn on this
    // thread.
    if (!source.path || !source.identity)
        return DrawHere(source, pages, index, matrix, box, surface);
    DrawInputs inputs{source.path, source.identity, pages,       index,      {},
                      {},          view.width,      view.height, view.stride};
    std::copy(std::begin(matrix), std::end(matrix), inputs.matrix.begin());
    std::copy(std::begin(box), std::end(box), inputs.clip.begin());
    // Take fills the surface from a drawing made ahead for the same inputs when it has one;
    // otherwise the page is drawn now. After a successful draw, either way, Follow receives the
    // inputs.
    QbDrawStatus status = Ahead().Take(inputs, surface)
                              ? QB_DRAW_OK
                              : DrawHere(source, pages, index, matrix, box, surface);
    if (status == QB_DRAW_OK)
        Ahead().Follow(inputs);
    return status;
}

} // namespace

void SweepRenderedDocuments(std::chrono::seconds idle) {
    Ahead().Sweep(double(idle.count()));
    if (ScopedMupdf& mupdf = ThreadContext())
        qb_mupdf_sweep(mupdf.get(), MonotonicSeconds(), double(idle.count()));
}

void SweepDocumentCaches() {
    Documents().sweep();
    SweepRenderedDocuments(Documents().limits().idle);
}

void ClearDocumentCaches() {
    Documents().clear();
    // Passes an idle time of 0 to both the read-ahead and this thread's context, which then drops
    // every document it keeps.
    SweepRenderedDocuments(std::chrono::seconds(0));
}

void ApplyCacheSettings() {
    CacheSettings settings = ReadCacheSettings();
    DocumentCacheLimits limits;
    limits.maxDocuments = settings.documents;
    // Megabytes to bytes: 64 << 20 is 67108864.
    limits.maxBytes = settings.megabytes << 20;
    limits.idle = settings.idle;
    Documents().setLimits(limits);
    qb_mupdf_set_kept_limit(settings.renderedDocuments);
}

void ForgetRenderedDocuments(const std::string& path) {
    Ahead().Forget(path);
    if (ScopedMupdf& mupdf = ThreadContext())
        qb_mupdf_forget(mupdf.get(), path.c_str());
}

int RenderedDocumentsKept() {
    ScopedMupdf& mupdf = ThreadContext();
    return mupdf ? qb_mupdf_kept_documents(mupdf.get()) : 0;
}

int PagesDrawnAhead() {
    return Ahead().served();
}

void WaitForDrawingAhead() {
    Ahead().WaitUntilIdle();
}

DeviceClip ClipForUpdateRect(const ASFixedMatrix& m, const ASFixedRect* updateRect, int width,
                             int height) {
    // Starts as the whole surface, with negative sizes clamped to 0. These bounds also cap the
    // result below.
    DeviceClip clip{0, 0, std::max(width, 0), std::max(height, 0)};
    if (!updateRect)
        return clip;
    const double xs[2] = {Real(updateRect->left), Real(updateRect->right)};
    const double ys[2] = {Real(updateRect->bottom), Real(updateRect->top)};
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    // All four corners are mapped because a rotating or skewing matrix can put any of them at an
    // extreme.
    for (double x : xs) {
        for (double y : ys) {
            double dx = Real(m.a) * x + Real(m.c) * y + Real(m.h);
            double dy = Real(m.b) * x + Real(m.d) * y + Real(m.v);
            x0 = std::min(x0, dx), x1 = std::max(x1, dx);
            y0 = std::min(y0, dy), y1 = std::max(y1, dy);
        }
    }
    // Outward to whole pixels, forgiving the rounding noise of 16.16 values.
    auto lo = [](double v, int limit) {
        // A value such as 9.9995 counts as 10, so rounding noise just under a pixel boundary does
        // not widen the clip by a whole pixel; results are clamped into 0..limit.
        return int(std::clamp(std::floor(v + 0.001), 0.0, double(limit)));
    };
    auto hi = [](double v, int limit) {
        return int(std::clamp(std::ceil(v - 0.001), 0.0, double(limit)));
    };
    // x1 and y1 are replaced last because every lo and hi call still needs the surface width and
    // height held in clip.x1 and clip.y1.
    clip.x0 = lo(x0, clip.x1), clip.y0 = lo(y0, clip.y1);
    clip.x1 = hi(x1, clip.x1), clip.y1 = hi(y1, clip.y1);
    return clip;
}

void DrawPageContents(PDPage page, const qb::SurfaceView& view, const ASFixedMatrix& matrix,
                      const ASFixedRect* updateRect) {
    DocState& state = PageState(page);
    if (!view.bits || view.width <= 0 || view.height <= 0)
        Raise(err::kBadParameter);
    ASInt32 index = PageNumber(page);
    // A negative index is refused as out of range.
    if (index < 0)
        Raise(err::kPageOutOfRange);
    int pages = PageCount(page->doc);
    DeviceClip clip = ClipForUpdateRect(matrix, updateRect, view.width, view.height);

    QbDrawStatus status = QB_DRAW_OPEN_FAILED;
    PdfBytes file = FileSource(state);
    // Drawing straight from the file is tried first when the state has a path; otherwise status
    // stays OPEN_FAILED and the saved bytes are used.
    if (!file.path.empty())
        status = Draw(file, pages, index, matrix, clip, view);
    // A file MuPDF reads otherwise than qpdf (repaired, or changed on disk) goes as qpdf has it.
    if (status == QB_DRAW_OPEN_FAILED || status == QB_DRAW_PAGE_COUNT || status == QB_DRAW_BAD_PAGE)
        status = Draw(SavedBytes(state), pages, index, matrix, clip, view);
    if (status == QB_DRAW_NO_MEMORY)
        Raise(err::kNoMemory);
    if (status != QB_DRAW_OK)
        Raise(err::kGeneral);
}

} // namespace qbhost
