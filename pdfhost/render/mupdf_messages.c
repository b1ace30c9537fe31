/*
 * Shared helpers for MuPDF callers: one silences MuPDF's warning and error output on a context,
 * and the other copies the caught error's text into a caller's buffer, cut short to fit.
 */
#include "render/mupdf_messages.h"

#include <string.h>

static void ignore(void* user, const char* message) {
    (void)user;
    (void)message;
}

void qb_mupdf_quiet(fz_context* ctx) {
    fz_set_warning_callback(ctx, ignore, NULL);
    fz_set_error_callback(ctx, ignore, NULL);
}

void qb_mupdf_copy_message(fz_context* ctx, char* message, size_t message_size) {
    if (!message || message_size == 0)
        return;
    const char* text = fz_caught_message(ctx);
    size_t n = text ? strlen(text) : 0;
    if (n >= message_size)
        n = message_size - 1;
    if (n)
        memcpy(message, text, n);
    message[n] = 0;
}
