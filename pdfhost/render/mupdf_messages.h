/* What every MuPDF caller of ours does with MuPDF's own messages. */
#pragma once

#include <mupdf/fitz.h>

#include <stddef.h>

/* Damaged files make MuPDF chatty; the host reports failures through its own codes. Installs a
   silent warning and error callback on ctx. */
void qb_mupdf_quiet(fz_context* ctx);

/* The caught error's text into message (at most message_size bytes, NUL included). */
void qb_mupdf_copy_message(fz_context* ctx, char* message, size_t message_size);
