/*
 * Holds one open MuPDF document per view, each with its own fz_context, so a view can be used on
 * its own. A view opens from a file path, or from bytes copied into a buffer that the view keeps
 * for the document to read. Counting, measuring and drawing each load the page they need and drop
 * it again, catching MuPDF errors and reporting them as a 0 result.
 */
#include "window/page_view.h"

#include "render/mupdf_messages.h"

#include <mupdf/fitz.h>

#include <stdlib.h>
#include <string.h>

struct QbPageView {
    fz_context* ctx;
    fz_document* doc;
    fz_buffer* bytes; /* kept while the document reads from them */
};

QbPageView* qb_page_view_open(const char* path, const unsigned char* data, size_t size) {
    QbPageView* view = (QbPageView*)calloc(1, sizeof(QbPageView));
    if (!view)
        return NULL;
    /* Each view has its own context; the third argument caps MuPDF's resource store at 32 MB. */
    view->ctx = fz_new_context(NULL, NULL, 32 << 20);
    if (!view->ctx) {
        free(view);
        return NULL;
    }
    qb_mupdf_quiet(view->ctx);
    fz_context* ctx = view->ctx;
    fz_stream* stm = NULL;
    /* fz_var keeps variables changed inside fz_try valid after the longjmp to fz_catch. */
    fz_var(stm);
    fz_var(view);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        if (path) {
            view->doc = fz_open_document(ctx, path);
        } else {
            /* The bytes are copied, so the caller's data need not outlive the view. They are
               opened as PDF, since no file name gives the type. */
            view->bytes = fz_new_buffer_from_copied_data(ctx, data, size);
            stm = fz_open_buffer(ctx, view->bytes);
            view->doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
        }
    }
    /* The document keeps its own reference to the stream, so this one is always dropped. */
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) {
        /* Frees whatever part of the view was built before the error; MuPDF's drop functions
           accept null. */
        qb_page_view_close(view);
        return NULL;
    }
    return view;
}

void qb_page_view_close(QbPageView* view) {
    if (!view)
        return;
    fz_drop_document(view->ctx, view->doc);
    fz_drop_buffer(view->ctx, view->bytes);
    fz_drop_context(view->ctx);
    free(view);
}

/* Gives 0 when MuPDF fails to count the pages. */
int qb_page_view_count(QbPageView* view) {
    int count = 0;
    fz_var(count);
    fz_try(view->ctx) count = fz_count_pages(view->ctx, view->doc);
    fz_catch(view->ctx) count = 0;
    return count;
}

int qb_page_view_size(QbPageView* view, int page, float* width, float* height) {
    fz_context* ctx = view->ctx;
    fz_page* p = NULL;
    int ok = 0;
    fz_var(p);
    fz_var(ok);
    fz_try(ctx) {
        p = fz_load_page(ctx, view->doc, page);
        /* The bounds come from the loaded page each call, so nothing is cached between calls. */
        fz_rect box = fz_bound_page(ctx, p);
        *width = box.x1 - box.x0;
        *height = box.y1 - box.y0;
        ok = 1;
    }
    fz_always(ctx) fz_drop_page(ctx, p);
    fz_catch(ctx) ok = 0;
    return ok;
}

int qb_page_view_draw(QbPageView* view, int page, float scale, unsigned char* pixels, int width,
                      int height, int stride) {
    fz_context* ctx = view->ctx;
    fz_page* p = NULL;
    fz_pixmap* pix = NULL;
    fz_device* dev = NULL;
    int ok = 0;
    fz_var(p);
    fz_var(pix);
    fz_var(dev);
    fz_var(ok);
    fz_try(ctx) {
        p = fz_load_page(ctx, view->doc, page);
        fz_rect box = fz_bound_page(ctx, p);
        /* Moves the page's origin to (0,0), then scales. At scale 2, a page spanning 0–612 pt
           fills 1224 pixels. */
        fz_matrix ctm = fz_pre_translate(fz_scale(scale, scale), -box.x0, -box.y0);
        /* The pixmap wraps the caller's buffer with an alpha channel; dropping it later does not
           free those pixels. */
        pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), width, height, NULL, 1, stride,
                                      pixels);
        /* Filling every byte with 255 gives opaque white paper before the page is drawn. */
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, p, dev, ctm, NULL);
        /* The device is closed before it is dropped so all drawing reaches the pixels. */
        fz_close_device(ctx, dev);
        ok = 1;
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, p);
    }
    fz_catch(ctx) ok = 0;
    return ok;
}
