/* One document as the window shows it: opened once by MuPDF, pages measured and drawn on demand.
   Plain C: MuPDF reports errors by longjmp. A view is used by one thread at a time. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QbPageView QbPageView;

/* From a file (path set) or from whole-file bytes (copied). Null when MuPDF cannot open it. */
QbPageView* qb_page_view_open(const char* path, const unsigned char* data, size_t size);
void qb_page_view_close(QbPageView* view);

int qb_page_view_count(QbPageView* view);
/* The page's size in points as the reader sees it (rotation applied); 0 on failure. */
int qb_page_view_size(QbPageView* view, int page, float* width, float* height);
/* Draws the page at `scale` pixels per point into 32-bit BGRA pixels (cairo's ARGB32 on a
   little-endian machine): white paper, then the page. The caller's buffer is width x height
   with `stride` bytes a row. 0 on failure. */
int qb_page_view_draw(QbPageView* view, int page, float scale, unsigned char* pixels, int width,
                      int height, int stride);

#ifdef __cplusplus
}
#endif
