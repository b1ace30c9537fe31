// Baseline JPEG through libjpeg. libjpeg's error exit longjmps back into the small C-style
// steps below; none of them holds an object with a destructor, and the rows are read (which
// may raise) only between steps, never inside a libjpeg call.
#include "images/encoders.h"

#include "core/error_text.h"
#include "handles/c_handles.h"
#include "platform/sinks.h"

#include <csetjmp>
#include <vector>

namespace qbhost::images {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The compressor and its memory destination; the owners free both on every path.
struct Compressor {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // libjpeg moves the buffer while it writes, so it is taken over only at the end; the
    // compressor is destroyed before it is freed.
    ScopedMallocBytes outOwner;
    ScopedJpegCompress created;

    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() { outOwner.reset(out); }
};

extern "C" void onErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}
extern "C" void onOutputMessage(j_common_ptr) {}

bool start(Compressor& c, const DctSettings& s) {
    c.cinfo.err = jpeg_std_error(&c.err.pub);
    c.err.pub.error_exit = onErrorExit;
    c.err.pub.output_message = onOutputMessage;
    if (setjmp(c.err.jump))
        return false;
    jpeg_create_compress(&c.cinfo);
    c.created.reset(&c.cinfo);
    jpeg_mem_dest(&c.cinfo, &c.out, &c.outSize);
    c.cinfo.image_width = s.width;
    c.cinfo.image_height = s.height;
    c.cinfo.input_components = s.components;
    c.cinfo.in_color_space = s.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_linear_quality(&c.cinfo, s.tableScale, TRUE);
    for (int i = 0; i < s.components; ++i) {
        c.cinfo.comp_info[i].h_samp_factor = s.components == 1 ? 1 : s.hSamples[i];
        c.cinfo.comp_info[i].v_samp_factor = s.components == 1 ? 1 : s.vSamples[i];
    }
    jpeg_start_compress(&c.cinfo, TRUE);
    return true;
}

bool writeRow(Compressor& c, std::uint8_t* row) {
    if (setjmp(c.err.jump))
        return false;
    JSAMPROW rows[1] = {row};
    return jpeg_write_scanlines(&c.cinfo, rows, 1) == 1;
}

bool finish(Compressor& c) {
    if (setjmp(c.err.jump))
        return false;
    jpeg_finish_compress(&c.cinfo);
    return true;
}

[[noreturn]] void fail(const Compressor& c) {
    if (c.err.message[0] != '\0')
        qb::OutputDebugString(std::string("JPEG encoder: ") + c.err.message);
    Raise(qbapi::err::kGeneral);
}

} // namespace

std::string EncodeDct(PixelRows& rows, const DctSettings& settings) {
    if (settings.components != 1 && settings.components != 3)
        Raise(qbapi::err::kBadParameter);
    Compressor c;
    if (!start(c, settings))
        fail(c);
    std::vector<std::uint8_t> row(rows.rowBytes());
    for (std::uint32_t r = 0; r < rows.rowCount(); ++r) {
        rows.next(row.data());
        if (!writeRow(c, row.data()))
            fail(c);
    }
    if (!finish(c))
        fail(c);
    return std::string(reinterpret_cast<const char*>(c.out), c.outSize);
}

} // namespace qbhost::images
