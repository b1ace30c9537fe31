// A JPEG file as a JPEG-compressed TIFF page. libjpeg reports fatal errors by jumping back to
// encode(); no frame between the jump and its target owns anything with a destructor (the
// decoder is destroyed by the caller of encode()).
#include "jpeg_append.h"
#include "c_handles.h"
#include "jpeg_hooks.h"

#include "platform/file_io.h"
#include "platform/sinks.h"

#include <cstring>
#include <memory>
#include <new>

namespace plexi {
namespace {

constexpr int kJpegQuality = 75;

// Plain data only, kept in the caller's frame so that it is intact after a jump.
struct AppendJob {
    jpeg_decompress_struct decoder;
    JpegErrorManager errors;
    JpegProgressMonitor monitor;
    FILE* file;
    TIFF* out;
    PlexiProgress* record;
};

// The tags every JPEG page gets, in this order; the strings are the ones the product has always
// written.
bool setPageTags(TIFF* out, j_decompress_ptr d) {
    bool colour = d->out_color_components == 3;
    TIFFSetField(out, TIFFTAG_DOCUMENTNAME, "outname");
    TIFFSetField(out, TIFFTAG_SOFTWARE, "paintlib test encoder");
    TIFFSetField(out, TIFFTAG_ARTIST, "qmaker");
    TIFFSetField(out, TIFFTAG_IMAGEDESCRIPTION, "TIFFTAG_IMAGEDESCRIPTION");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(d->output_width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(d->output_height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, d->out_color_components);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (!TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JPEG))
        return false;
    TIFFSetField(out, TIFFTAG_JPEGQUALITY, kJpegQuality);
    TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The density unit is not consulted: densities are always written as dots per inch.
    if (d->X_density != 0 && d->Y_density != 0) {
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(out, TIFFTAG_XRESOLUTION, double(d->X_density));
        TIFFSetField(out, TIFFTAG_YRESOLUTION, double(d->Y_density));
    }
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, uint32_t(-1)));
    return true;
}

// True when every row was written; false (decoder released) on any failure.
bool encode(AppendJob* job) {
    j_decompress_ptr decoder = &job->decoder;
    UseJpegErrorManager(decoder, &job->errors);
    if (setjmp(job->errors.jump))
        return false;
    jpeg_create_decompress(decoder);
    UseJpegProgressMonitor(decoder, &job->monitor, job->record);
    jpeg_stdio_src(decoder, job->file);
    jpeg_read_header(decoder, TRUE);
    // The header's size decides libjpeg's allocations and the page's: bounded before either.
    LimitJpegImageSize(decoder);
    // Colour pages are stored R,G,B: ask the decoder for that order directly.
    if (decoder->jpeg_color_space != JCS_GRAYSCALE)
        decoder->out_color_space = JCS_RGB;
    jpeg_start_decompress(decoder);
    int components = decoder->out_color_components;
    // Four-component (CMYK) files have no page form here; refuse rather than write garbage.
    if ((components != 1 && components != 3) || !setPageTags(job->out, decoder))
        JpegErrorExit(reinterpret_cast<j_common_ptr>(decoder));
    JSAMPARRAY row =
        (*decoder->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decoder), JPOOL_IMAGE,
                                      decoder->output_width * components, 1);
    while (decoder->output_scanline < decoder->output_height) {
        uint32_t r = decoder->output_scanline;
        if (jpeg_read_scanlines(decoder, row, 1) != 1 ||
            TIFFWriteScanline(job->out, row[0], r, 0) < 0)
            JpegErrorExit(reinterpret_cast<j_common_ptr>(decoder));
    }
    if (job->errors.truncated)
        JpegErrorExit(reinterpret_cast<j_common_ptr>(decoder));
    jpeg_finish_decompress(decoder);
    return true;
}

} // namespace

int AppendJpegPage(TIFF* out, const char* path, PlexiProgress* progress) {
    if (!out || !path)
        return 0;
    qb::StdioFile file(std::fopen(path, "rb"));
    if (!file)
        return 0;
    std::unique_ptr<AppendJob> job(new (std::nothrow) AppendJob);
    if (!job)
        return 0;
    std::memset(job.get(), 0, sizeof(AppendJob));
    job->file = file.get();
    job->out = out;
    job->record = progress;
    JpegDecoderGuard decoder(&job->decoder);
    bool encoded = encode(job.get());
    qb::OutputDebugString("end_progress_monitor\n");
    return encoded ? 1 : 0;
}

} // namespace plexi
