/* Page drawing by MuPDF behind a plain C interface. MuPDF reports errors by longjmp, so every
   call into it stays inside mupdf_draw.c, where no C++ frame can be jumped over. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QbMupdf QbMupdf;

/* A MuPDF context with its resource store; one per thread. Null when memory is short. */
QbMupdf* qb_mupdf_new(void);
void qb_mupdf_drop(QbMupdf* mupdf);

/* The documents a context keeps open: at most the limit (QB_MUPDF_KEPT_DOCUMENTS unless set, at
   most QB_MUPDF_KEPT_DOCUMENTS_MAX; 0 keeps none, and a new limit holds for every context from its
   next draw or sweep), and none unused for longer than idle_seconds after qb_mupdf_sweep.
   qb_mupdf_forget drops those of one path. */
#define QB_MUPDF_KEPT_DOCUMENTS 4
#define QB_MUPDF_KEPT_DOCUMENTS_MAX 16
void qb_mupdf_set_kept_limit(int limit);
void qb_mupdf_sweep(QbMupdf* mupdf, double now_seconds, double idle_seconds);
void qb_mupdf_forget(QbMupdf* mupdf, const char* path);
int qb_mupdf_kept_documents(const QbMupdf* mupdf);

/* Where the PDF comes from: a file path, or the bytes of a whole file in memory. A file with an
   identity (device, inode, size and times as text) stays open in the context for later draws of
   the same path and identity; another identity for the path drops it. */
typedef struct QbPdfSource {
    const char* path;
    const char* identity;
    const unsigned char* data;
    size_t size;
} QbPdfSource;

/* A 24-bit BGR surface whose rows are stored bottom row first. */
typedef struct QbBgrSurface {
    unsigned char* bits;
    int width;
    int height;
    size_t stride;
} QbBgrSurface;

typedef enum QbDrawStatus {
    QB_DRAW_OK = 0,
    QB_DRAW_NO_MEMORY = 1,
    QB_DRAW_OPEN_FAILED = 2, /* not a PDF MuPDF can read */
    QB_DRAW_PAGE_COUNT = 3,  /* the document has another number of pages than expected */
    QB_DRAW_BAD_PAGE = 4,    /* the page cannot be loaded */
    QB_DRAW_FAILED = 5       /* drawing stopped with an error */
} QbDrawStatus;

/* Draws the contents (not the annotations) of page `page_index` of `source` onto `surface`.
   `matrix` {a b c d e f} maps the page's user space to device pixels (y down, origin at the
   surface's top-left corner). Only the device pixels inside `clip` {x0 y0 x1 y1} (already
   within the surface) are written: painted white, then drawn. `expected_pages` > 0 refuses a
   document whose page count differs. `message` receives MuPDF's text on failure. */
QbDrawStatus qb_mupdf_draw_page(QbMupdf* mupdf, const QbPdfSource* source, int expected_pages,
                                int page_index, const float matrix[6], const int clip[4],
                                const QbBgrSurface* surface, char* message, size_t message_size);

#ifdef __cplusplus
}
#endif
