/* Conversion to PDF through MuPDF's document handlers and PDF writer. */
#include "render/mupdf_convert.h"

#include "render/mupdf_messages.h"

#include <mupdf/fitz.h>

#include <stdlib.h>
#include <string.h>

/* Sends pages 0 to count-1 through the writer one at a time. fz_always drops each page even when
   loading or running it throws, and resets page to NULL so a later iteration cannot drop it twice.
   Any error is rethrown and ends the whole conversion. */
static void write_pages(fz_context* ctx, fz_document* doc, fz_document_writer* writer, int count) {
    fz_page* page = NULL;
    fz_var(page);
    for (int i = 0; i < count; ++i) {
        fz_try(ctx) {
            page = fz_load_page(ctx, doc, i);
            fz_rect box = fz_bound_page(ctx, page);
            fz_device* dev = fz_begin_page(ctx, writer, box);
            fz_run_page(ctx, page, dev, fz_identity, NULL);
            fz_end_page(ctx, writer);
        }
        fz_always(ctx) {
            fz_drop_page(ctx, page);
            page = NULL;
        }
        fz_catch(ctx) fz_rethrow(ctx);
    }
}

/* Uses a private context for one conversion and drops it before returning. status starts as
   UNREADABLE, so an error while opening or counting reports that. It turns FAILED once writing
   begins, and OK only after the copy. */
QbConvertStatus qb_mupdf_convert_to_pdf(const char* path, int max_pages, unsigned char** pdf,
                                        size_t* size, char* message, size_t message_size) {
    *pdf = NULL;
    *size = 0;
    if (message && message_size)
        message[0] = 0;
    fz_context* ctx = fz_new_context(NULL, NULL, FZ_STORE_DEFAULT);
    if (!ctx)
        return QB_CONVERT_NO_MEMORY;
    qb_mupdf_quiet(ctx);

    fz_document* doc = NULL;
    fz_buffer* buffer = NULL;
    fz_document_writer* writer = NULL;
    QbConvertStatus status = QB_CONVERT_UNREADABLE;
    fz_var(doc);
    fz_var(buffer);
    fz_var(writer);
    fz_var(status);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, path);
        int count = fz_count_pages(ctx, doc);
        /* With max_pages 10000, a file of 10001 pages or of 0 pages throws here and comes back as
           QB_CONVERT_UNREADABLE. */
        if (count <= 0 || count > max_pages)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document has %d pages", count);
        status = QB_CONVERT_FAILED;
        buffer = fz_new_buffer(ctx, 64 * 1024);
        /* The writer owns the output from here on, even if it fails to start. */
        writer =
            fz_new_pdf_writer_with_output(ctx, fz_new_output_with_buffer(ctx, buffer), "compress");
        write_pages(ctx, doc, writer, count);
        fz_close_document_writer(ctx, writer);
        unsigned char* data = NULL;
        size_t n = fz_buffer_storage(ctx, buffer, &data);
        *pdf = (unsigned char*)malloc(n ? n : 1);
        if (!*pdf)
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
        memcpy(*pdf, data, n);
        *size = n;
        status = QB_CONVERT_OK;
    }
    fz_always(ctx) {
        fz_drop_document_writer(ctx, writer);
        fz_drop_buffer(ctx, buffer);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        qb_mupdf_copy_message(ctx, message, message_size);
        /* An out-of-memory error at any stage overrides that stage's status. */
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            status = QB_CONVERT_NO_MEMORY;
    }
    fz_drop_context(ctx);
    return status;
}
