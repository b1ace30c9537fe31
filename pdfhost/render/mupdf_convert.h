/* Documents MuPDF can open (images, XPS, EPUB, SVG, CBZ) rewritten as PDF by its PDF writer.
   Plain C for the same reason as mupdf_draw.c: MuPDF reports errors by longjmp. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum QbConvertStatus {
    QB_CONVERT_OK = 0,
    QB_CONVERT_NO_MEMORY = 1,
    QB_CONVERT_UNREADABLE = 2, /* no format MuPDF knows, or a damaged file */
    QB_CONVERT_FAILED = 3      /* opened, but writing the PDF stopped with an error */
} QbConvertStatus;

/* Converts the file at `path` into a whole PDF file in memory. On success *pdf (free() it) and
   *size hold the bytes. `message` receives MuPDF's text on failure. At most `max_pages` pages
   are accepted, so that a hostile file cannot make the conversion run unbounded. */
QbConvertStatus qb_mupdf_convert_to_pdf(const char* path, int max_pages, unsigned char** pdf,
                                        size_t* size, char* message, size_t message_size);

#ifdef __cplusplus
}
#endif
