// JPEG file -> DIB (8-bit grey, or 24-bit B,G,R). libjpeg reports fatal errors by jumping back
// to decode(); nothing between the jump and its target owns resources that need destructors:
// the DIB is released explicitly, the decoder and the file by the caller of decode().
#include "c_handles.h"
#include "jpeg_hooks.h"
#include "page_loading.h"

#include "platform/dib.h"
#include "platform/file_io.h"
#include "platform/sinks.h"

#include <cstring>
#include <memory>
#include <new>

namespace plexi {
namespace {

// Plain data only: it survives the jump unchanged because it lives in the caller's frame.
struct JpegJob {
    jpeg_decompress_struct decoder;
    JpegErrorManager errors;
    JpegProgressMonitor monitor;
    HGLOBAL dib;
    FILE* file;
    PlexiProgress* record;
};

// Adobe files store CMYK inverted; others store it plain.
void cmykRowToBgr(const JSAMPLE* source, uint8_t* target, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, source += 4, target += 3) {
        unsigned c = source[0], m = source[1], y = source[2], k = source[3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        target[0] = static_cast<uint8_t>(y * k / 255);
        target[1] = static_cast<uint8_t>(m * k / 255);
        target[2] = static_cast<uint8_t>(c * k / 255);
    }
}

void chooseOutput(j_decompress_ptr decoder) {
    switch (decoder->jpeg_color_space) {
    case JCS_GRAYSCALE:
        decoder->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        decoder->out_color_space = JCS_CMYK;
        break;
    default:
        decoder->out_color_space = JCS_EXT_BGR; // the DIB order, no swapping needed
        break;
    }
}

void copyRows(JpegJob* job) {
    j_decompress_ptr decoder = &job->decoder;
    int components = decoder->out_color_components;
    JDIMENSION width = decoder->output_width;
    uint8_t* base = static_cast<uint8_t*>(GlobalLock(job->dib));
    auto* header = reinterpret_cast<qb::BITMAPINFOHEADER*>(base);
    size_t stride = qb::DibRowStride(header->biWidth, header->biBitCount);
    uint8_t* target = base + qb::DibPixelOffset(*header) + (decoder->output_height - 1) * stride;
    JSAMPARRAY row = (*decoder->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decoder),
                                                   JPOOL_IMAGE, width * components, 1);
    bool inverted = decoder->saw_Adobe_marker;
    while (decoder->output_scanline < decoder->output_height) {
        if (jpeg_read_scanlines(decoder, row, 1) != 1)
            break; // suspension cannot happen with a stdio source; stop rather than loop
        if (components == 4)
            cmykRowToBgr(row[0], target, width, inverted);
        else
            std::memcpy(target, row[0], size_t(width) * components);
        target -= stride;
    }
    GlobalUnlock(job->dib);
}

bool createDib(JpegJob* job) {
    j_decompress_ptr decoder = &job->decoder;
    bool grey = decoder->out_color_components == 1;
    job->dib = CreateDib(decoder->output_width, decoder->output_height, grey ? 8 : 24);
    if (!job->dib)
        return false;
    if (grey) {
        auto* base = static_cast<uint8_t*>(GlobalLock(job->dib));
        auto* header = reinterpret_cast<qb::BITMAPINFOHEADER*>(base);
        auto* colours = reinterpret_cast<qb::RGBQUAD*>(base + sizeof *header);
        for (unsigned i = 0; i < 256; ++i)
            colours[i] = qb::RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        header->biClrUsed = 256;
        GlobalUnlock(job->dib);
    }
    return true;
}

// True with job->dib filled, or false with everything the decoder held released.
bool decode(JpegJob* job) {
    j_decompress_ptr decoder = &job->decoder;
    UseJpegErrorManager(decoder, &job->errors);
    if (setjmp(job->errors.jump)) {
        if (job->dib)
            GlobalFree(job->dib);
        job->dib = nullptr;
        return false;
    }
    jpeg_create_decompress(decoder);
    UseJpegProgressMonitor(decoder, &job->monitor, job->record);
    jpeg_stdio_src(decoder, job->file);
    jpeg_read_header(decoder, TRUE);
    LimitJpegImageSize(decoder);
    chooseOutput(decoder);
    jpeg_start_decompress(decoder);
    int components = decoder->out_color_components;
    if ((components != 1 && components != 3 && components != 4) || !createDib(job))
        JpegErrorExit(reinterpret_cast<j_common_ptr>(decoder));
    copyRows(job);
    // Rows libjpeg made up after the data ended are not the picture.
    if (job->errors.truncated)
        JpegErrorExit(reinterpret_cast<j_common_ptr>(decoder));
    jpeg_finish_decompress(decoder);
    return true;
}

} // namespace

HGLOBAL JpegFileToDib(const char* path, PlexiProgress* progress) {
    PlexiProgress* record = AcceptPreparedSlice(progress);
    if (!path)
        return nullptr;
    qb::StdioFile file(std::fopen(path, "rb"));
    if (!file)
        return nullptr;
    std::unique_ptr<JpegJob> job(new (std::nothrow) JpegJob);
    if (!job)
        return nullptr;
    std::memset(job.get(), 0, sizeof(JpegJob));
    job->file = file.get();
    job->record = record;
    JpegDecoderGuard decoder(&job->decoder);
    bool decoded = decode(job.get());
    qb::OutputDebugString("end_progress_monitor\n");
    return decoded ? job->dib : nullptr;
}

} // namespace plexi
