/* MuPDF calls for page drawing. Plain C on purpose: fz_try/fz_catch unwind with longjmp. */
#define _POSIX_C_SOURCE 200809L /* strdup, clock_gettime */
#include "render/mupdf_draw.h"

#include "render/mupdf_messages.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* A document kept open for later draws of the same file. */
typedef struct KeptDocument {
    /* Owned strdup copies of the source's path and identity, freed by drop_kept. A slot is in use
       exactly when doc is non-null. */
    char* path;
    char* identity;
    pdf_document* doc;
    /* Monotonic seconds at the last keep or reuse. keep replaces the smallest value among the used
       slots, and qb_mupdf_sweep compares it against now_seconds. */
    double last_used;
} KeptDocument;

struct QbMupdf {
    fz_context* ctx;
    /* drop_over_limit empties the slots past kept_limit at the next draw or sweep, so a lowered
       limit reaches each context only then. */
    KeptDocument kept[QB_MUPDF_KEPT_DOCUMENTS_MAX];
};

/* Places of kept[] in use, from the first, in every context. */
static atomic_int kept_limit = QB_MUPDF_KEPT_DOCUMENTS;

static double monotonic_seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* The memset returns the slot to the free state that find_kept, keep and the sweeps test through
   doc == NULL. */
static void drop_kept(QbMupdf* mupdf, KeptDocument* kept) {
    pdf_drop_document(mupdf->ctx, kept->doc);
    free(kept->path);
    free(kept->identity);
    memset(kept, 0, sizeof *kept);
}

/* calloc leaves every kept slot zeroed, so every slot starts free. */
QbMupdf* qb_mupdf_new(void) {
    QbMupdf* mupdf = (QbMupdf*)calloc(1, sizeof(QbMupdf));
    if (!mupdf)
        return NULL;
    mupdf->ctx = fz_new_context(NULL, NULL, FZ_STORE_DEFAULT);
    if (!mupdf->ctx) {
        free(mupdf);
        return NULL;
    }
    qb_mupdf_quiet(mupdf->ctx);
    return mupdf;
}

void qb_mupdf_drop(QbMupdf* mupdf) {
    if (!mupdf)
        return;
    for (int i = 0; i < QB_MUPDF_KEPT_DOCUMENTS_MAX; ++i)
        if (mupdf->kept[i].doc)
            drop_kept(mupdf, &mupdf->kept[i]);
    fz_drop_context(mupdf->ctx);
    free(mupdf);
}

/* Clamped to 0..QB_MUPDF_KEPT_DOCUMENTS_MAX, so 20 becomes 16 and -1 becomes 0. Atomic because one
   limit is shared by the contexts of all threads. */
void qb_mupdf_set_kept_limit(int limit) {
    atomic_store(&kept_limit, limit < 0                             ? 0
                              : limit > QB_MUPDF_KEPT_DOCUMENTS_MAX ? QB_MUPDF_KEPT_DOCUMENTS_MAX
                                                                    : limit);
}

/* Empties the slots from kept_limit upward; with a limit of 2, slots 2 to 15 go. */
static void drop_over_limit(QbMupdf* mupdf) {
    for (int i = atomic_load(&kept_limit); i < QB_MUPDF_KEPT_DOCUMENTS_MAX; ++i)
        if (mupdf->kept[i].doc)
            drop_kept(mupdf, &mupdf->kept[i]);
}

/* A slot goes once now_seconds - last_used reaches idle_seconds, so an idle time of 0 empties
   every slot. */
void qb_mupdf_sweep(QbMupdf* mupdf, double now_seconds, double idle_seconds) {
    drop_over_limit(mupdf);
    for (int i = 0; i < QB_MUPDF_KEPT_DOCUMENTS_MAX; ++i)
        if (mupdf->kept[i].doc && now_seconds - mupdf->kept[i].last_used >= idle_seconds)
            drop_kept(mupdf, &mupdf->kept[i]);
}

/* Drops every kept document of path, whatever its identity. */
void qb_mupdf_forget(QbMupdf* mupdf, const char* path) {
    for (int i = 0; i < QB_MUPDF_KEPT_DOCUMENTS_MAX; ++i)
        if (mupdf->kept[i].doc && strcmp(mupdf->kept[i].path, path) == 0)
            drop_kept(mupdf, &mupdf->kept[i]);
}

int qb_mupdf_kept_documents(const QbMupdf* mupdf) {
    int count = 0;
    for (int i = 0; i < QB_MUPDF_KEPT_DOCUMENTS_MAX; ++i)
        count += mupdf->kept[i].doc != NULL;
    return count;
}

/* The kept document of the source's path and identity; one of the path with another identity is
   the file's older state and goes. Not inlined into the caller's setjmp frame. */
static __attribute__((noinline)) KeptDocument* find_kept(QbMupdf* mupdf,
                                                         const QbPdfSource* source) {
    KeptDocument* found = NULL;
    /* Only a source with both a path and an identity is ever kept, so memory sources and files
       without an identity never match. */
    if (!source->path || !source->identity)
        return NULL;
    for (int i = 0; i < QB_MUPDF_KEPT_DOCUMENTS_MAX; ++i) {
        KeptDocument* kept = &mupdf->kept[i];
        if (!kept->doc || strcmp(kept->path, source->path) != 0)
            continue;
        /* The first slot with a matching identity wins. A later slot with the same path and
           identity, or any slot with another identity for the path, is dropped. */
        if (strcmp(kept->identity, source->identity) == 0 && !found)
            found = kept;
        else
            drop_kept(mupdf, kept);
    }
    return found;
}

/* Keeps doc in a free place or in that of the least recently used; drops doc when that fails. */
static void keep(QbMupdf* mupdf, const QbPdfSource* source, pdf_document* doc) {
    /* Starts at slot 0, then takes the first empty slot among the first limit slots or, if all are
       full, the one with the smallest last_used; with last_used values 5, 3, 9 it picks slot 1. */
    KeptDocument* slot = &mupdf->kept[0];
    int limit = atomic_load(&kept_limit);
    if (limit == 0) {
        pdf_drop_document(mupdf->ctx, doc);
        return;
    }
    for (int i = 0; i < limit; ++i) {
        KeptDocument* kept = &mupdf->kept[i];
        if (!kept->doc) {
            slot = kept;
            break;
        }
        if (kept->last_used < slot->last_used)
            slot = kept;
    }
    if (slot->doc)
        drop_kept(mupdf, slot);
    slot->path = strdup(source->path);
    slot->identity = strdup(source->identity);
    /* If strdup fails, the slot is left empty and doc is dropped, so the document is simply not
       kept. */
    if (!slot->path || !slot->identity) {
        free(slot->path);
        free(slot->identity);
        memset(slot, 0, sizeof *slot);
        pdf_drop_document(mupdf->ctx, doc);
        return;
    }
    slot->doc = doc;
    slot->last_used = monotonic_seconds();
}

/* Pixmap rows run top-down; the surface stores the bottom row first. */
static void copy_rows(fz_context* ctx, fz_pixmap* pix, const int clip[4],
                      const QbBgrSurface* surface) {
    const unsigned char* src = fz_pixmap_samples(ctx, pix);
    ptrdiff_t src_stride = fz_pixmap_stride(ctx, pix);
    /* Only the clip's columns are copied, at 3 bytes per BGR pixel: a clip from x 10 to 20 copies
       30 bytes per row. The pixmap covers just the clip, so its first sample is the clip's
       top-left pixel. */
    size_t row_bytes = (size_t)(clip[2] - clip[0]) * 3;
    for (int y = clip[1]; y < clip[3]; ++y) {
        /* Device row y goes to surface row height-1-y; with a height of 100, y 0 lands in row 99. */
        unsigned char* dst = surface->bits + (size_t)(surface->height - 1 - y) * surface->stride +
                             (size_t)clip[0] * 3;
        memcpy(dst, src, row_bytes);
        src += src_stride;
    }
}

static pdf_document* open_source(fz_context* ctx, const QbPdfSource* source) {
    if (source->path)
        return pdf_open_document(ctx, source->path);
    fz_stream* stm = fz_open_memory(ctx, source->data, source->size);
    pdf_document* doc = NULL;
    /* The memory stream is released here whether or not opening succeeds, and any error passes on
       to the caller's fz_catch. */
    fz_try(ctx) doc = pdf_open_document_with_stream(ctx, stm);
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) fz_rethrow(ctx);
    return doc;
}

QbDrawStatus qb_mupdf_draw_page(QbMupdf* mupdf, const QbPdfSource* source, int expected_pages,
                                int page_index, const float matrix[6], const int clip[4],
                                const QbBgrSurface* surface, char* message, size_t message_size) {
    fz_context* ctx = mupdf->ctx;
    /* Trims the slots over the current limit before looking for a kept document, so a lowered
       limit holds from this draw. */
    drop_over_limit(mupdf);
    KeptDocument* kept = find_kept(mupdf, source);
    pdf_document* doc = kept ? kept->doc : NULL;
    fz_page* page = NULL;
    fz_pixmap* pix = NULL;
    fz_device* dev = NULL;
    /* status names the stage in progress: OPEN_FAILED while opening, PAGE_COUNT for a count
       mismatch, BAD_PAGE while loading the page, FAILED while drawing. A throw leaves it at the
       stage where it happened. */
    QbDrawStatus status = QB_DRAW_OPEN_FAILED;
    int failed = 0;
    fz_var(doc);
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_var(status);
    fz_var(failed);
    if (message && message_size)
        message[0] = 0;

    fz_try(ctx) {
        if (!doc)
            doc = open_source(ctx, source);
        if (expected_pages > 0 && pdf_count_pages(ctx, doc) != expected_pages) {
            status = QB_DRAW_PAGE_COUNT;
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document has %d pages, not %d",
                     pdf_count_pages(ctx, doc), expected_pages);
        }
        status = QB_DRAW_BAD_PAGE;
        page = fz_load_page(ctx, &doc->super, page_index);
        status = QB_DRAW_FAILED;
        /* An empty clip draws nothing but still returns OK once the page has loaded. */
        if (clip[0] < clip[2] && clip[1] < clip[3]) {
            /* MuPDF runs contents through its own page transform (crop box, rotation, y down);
               undo it so that the caller's matrix applies to user space exactly as given. */
            fz_rect mediabox;
            fz_matrix page_ctm;
            pdf_page_transform(ctx, (pdf_page*)page, &mediabox, &page_ctm);
            fz_matrix user =
                fz_make_matrix(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
            /* fz_concat applies its first matrix first, so the page transform is cancelled before
               the caller's matrix maps user space to pixels. */
            fz_matrix ctm = fz_concat(fz_invert_matrix(page_ctm), user);

            fz_irect box = fz_make_irect(clip[0], clip[1], clip[2], clip[3]);
            /* The pixmap has no alpha and covers exactly the clip box, so its samples are 3 bytes
               per pixel, as copy_rows expects. */
            pix = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), box, NULL, 0);
            fz_clear_pixmap_with_value(ctx, pix, 255); /* paper */
            dev = fz_new_draw_device(ctx, fz_identity, pix);
            fz_run_page_contents(ctx, page, dev, ctm, NULL);
            fz_close_device(ctx, dev);
            copy_rows(ctx, pix, clip, surface);
        }
        status = QB_DRAW_OK;
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        qb_mupdf_copy_message(ctx, message, message_size);
        failed = fz_caught(ctx) == FZ_ERROR_MEMORY ? 2 : 1;
    }
    /* Only a document that read cleanly serves again: one that failed or needed repair is read
       anew next time, as a fresh open would. */
    int reusable = !failed && doc && !doc->repair_attempted && source->path && source->identity;
    /* Each branch leaves doc with exactly one owner. A reused kept document is dropped after a
       failure, or its time is refreshed. A freshly opened one is kept if reusable, or dropped. */
    if (kept && !reusable)
        drop_kept(mupdf, kept);
    else if (kept)
        kept->last_used = monotonic_seconds();
    else if (reusable)
        keep(mupdf, source, doc);
    else
        pdf_drop_document(ctx, doc);
    /* Memory exhaustion is reported first, whatever stage failed. */
    if (failed == 2)
        return QB_DRAW_NO_MEMORY;
    if (failed)
        return status == QB_DRAW_OK ? QB_DRAW_FAILED : status;
    return status;
}
