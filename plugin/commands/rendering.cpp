/*
 * Renders a PDF page into an offscreen RenderTarget through the host and returns it as a bitmap in
 * the reply. Each command opens the document and acquires the page in one guarded step, then
 * builds the geometry, transform matrix and drawing in a second. It releases the page and closes
 * the document before checking that step's error, and only then copies the bitmap into the reply.
 * 1051 fits a whole page into a box and fails without text; 2201 draws a moved, zoomed part of the
 * page at a fixed bitmap size and reports host errors as text.
 */
#include "commands/rendering.h"

#include "channel/arguments.h"
#include "host/host_handles.h"
#include "host/host_services.h"
#include "imaging/page_geometry.h"
#include "imaging/render_target.h"
#include "imaging/reply_bitmap.h"

namespace qbsupport {
namespace {

using namespace qbapi;

int32_t ArgInt32(const ArgumentFields& fields, std::size_t index) {
    int64_t v = fields.number(index);
    // Saturates to the int32 range, so 5000000000 becomes INT32_MAX.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// A 16.16 value from a whole number, wrapping as 32-bit arithmetic does.
ASFixed FixedFromArg(int64_t value) {
    // The shift is done unsigned to avoid signed overflow, then the low 32 bits are kept: 3 gives
    // 0x30000 (3.0), while 40000 passes 2^31 and wraps negative.
    return static_cast<ASFixed>(static_cast<uint32_t>(static_cast<uint64_t>(value) << 16));
}

} // namespace

// 1051: a page fitted into a box, as a bitmap in the reply.
int32_t CmdThumbnail(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    ClearReply(reply);
    const char* path = fields.text(0);
    int64_t number = fields.number(1);
    int32_t boxWidth = ArgInt32(fields, 2);
    int32_t boxHeight = ArgInt32(fields, 3);

    // Declared outside the guarded blocks so the second step can use the page and both are closed
    // after it.
    OpenDocument doc;
    AcquiredPage page;
    ErrorCode code = guarded([&] {
        doc = OpenInBackground(path);
        // The number is 1-based here: page number 1 acquires index 0.
        page = AcquiredPage(doc.get(), static_cast<ASInt32>(number - 1));
    });
    if (code != kErrNone)
        return 0;

    RenderTarget target;
    code = guarded([&] {
        PageGeometry geometry = ReadPageGeometry(page.get());
        int32_t width = 0, height = 0, scale = 100;
        // Width, height and scale are in-out values for PageSizeInPoints and FitToBox; scale
        // starts at 100 percent.
        PageSizeInPoints(geometry, &width, &height);
        FitToBox(boxWidth, boxHeight, &width, &height, &scale);
        // Known before drawing: a bitmap that cannot go back is not drawn at all.
        if (!CheckReplyRoom(reply, ReplyBitmapBytes(width, height)) ||
            !target.Create(width, height))
            Host().core->raise(err::kGeneral);
        ASFixedMatrix matrix = PageMatrixPercent(geometry.crop, geometry.rotate, scale);
        DrawPageThroughHost(page.get(), nullptr, target.dc(), matrix, &geometry.crop);
    });
    // Release and close run whether or not drawing failed, before the error is checked.
    page.Release();
    doc.Close();
    if (code != kErrNone)
        return 0;
    return WriteReplyBitmap(target.bitmap(), reply) ? 1 : 0;
}

// 2201: a part of a page at a zoom, as a bitmap in the reply.
int32_t CmdRenderView(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    ClearReply(reply);
    const char* path = fields.text(0);
    int64_t index = fields.number(1);
    int32_t width = ArgInt32(fields, 2);
    int32_t height = ArgInt32(fields, 3);
    // Zoom arrives in 16.16: 65536 is 1.0, 98304 is 1.5, and 0 asks for fitting.
    double z = fields.number(4) / 65536.0;
    ASFixed dx = FixedFromArg(fields.number(5));
    ASFixed dy = FixedFromArg(fields.number(6));

    OpenDocument doc;
    AcquiredPage page;
    ErrorCode code = guarded([&] {
        doc = OpenInBackground(path);
        page = AcquiredPage(doc.get(), static_cast<ASInt32>(index));
    });
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    // The bitmap size is fixed by the caller, so room is checked before the second step; this
    // return writes no text itself.
    if (!CheckReplyRoom(reply, ReplyBitmapBytes(width, height)))
        return 0;

    RenderTarget target;
    code = guarded([&] {
        PageGeometry geometry = ReadPageGeometry(page.get());
        // With zoom 0 the page is fitted to the bitmap as in 1051; a fitted scale of 50 gives z
        // 0.5.
        if (z == 0) {
            int32_t w = 0, h = 0, scale = 100;
            PageSizeInPoints(geometry, &w, &h);
            FitToBox(width, height, &w, &h, &scale);
            z = scale * 0.01;
        }
        if (!target.Create(width, height))
            Host().core->raise(err::kNoMemory);
        ASFixedRect box = geometry.crop;
        // The crop box is moved by the offsets according to the rotation and narrowed for z; the
        // same box builds the matrix and limits the drawing.
        MoveBox(&box, geometry.rotate, dx, dy);
        NarrowBox(&box, z);
        ASFixedMatrix matrix = PageMatrixZoom(box, geometry.rotate, z);
        DrawPageThroughHost(page.get(), nullptr, target.dc(), matrix, &box);
    });
    page.Release();
    doc.Close();
    if (code != kErrNone) {
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    return WriteReplyBitmap(target.bitmap(), reply) ? 1 : 0;
}

} // namespace qbsupport
