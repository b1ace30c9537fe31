/*
 * Draws a page into a bitmap and returns it in the reply, either as a thumbnail fitted into a box
 * or as a view of a page region at a zoom and offset. Both commands open the document and acquire
 * the page in one guarded call, then check that the reply block can hold the bitmap. They create
 * the render target and draw through the host with a matrix built from the page geometry. The page
 * is released and the document closed before the bitmap is written out. The helpers clamp
 * arguments to 32 bits and move and narrow the crop box in 16.16 fixed point.
 */
#include "documents/render_commands.h"

#include "documents/page_geometry.h"
#include "documents/render_target.h"
#include "documents/reply_bitmap.h"
#include "host/call_header.h"
#include "host/host_services.h"
#include "host/reply_helpers.h"

namespace qbsupport {
namespace {

using namespace qbapi;

// Clamps rather than wraps; e.g. 5,000,000,000 becomes INT32_MAX.
int32_t ArgInt32(const char* args, int32_t length, int index) {
    int64_t v = ArgumentNumber(args, length, index);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// A 16.16 value from a whole number, wrapping as 32-bit arithmetic does.
ASFixed FixedFromArg(int64_t value) {
    // The shift happens on 64 bits and keeps the low 32; e.g. 3 gives 196608, while 40000 gives
    // 2,621,440,000, which wraps to -1,673,527,296.
    return static_cast<ASFixed>(static_cast<uint32_t>(static_cast<uint64_t>(value) << 16));
}

// Moves the box by the offsets as the rotated page is seen.
void MoveBox(ASFixedRect* box, int32_t rotate, ASFixed dx, ASFixed dy) {
    auto add = [](ASFixed& v, int64_t d) {
        // The sum is formed in 64 bits and truncated to 32, so an edge that goes out of range
        // wraps instead of overflowing.
        v = static_cast<ASFixed>(static_cast<uint32_t>(static_cast<uint64_t>(v + d)));
    };
    int64_t h = 0, v = 0; // added to left/right and to top/bottom
    // Offsets are given in the direction the page is seen and are mapped onto page axes; e.g. at
    // rotate 90 a positive dy lowers left and right, and dx raises top and bottom. Any rotation
    // other than the four quarter turns leaves the box as it was.
    switch (rotate) {
    case 0:
        // At rotate 0, dx shifts the box along x, and a positive dy lowers both its top and its
        // bottom.
        h = dx, v = -int64_t(dy);
        break;
    case 90:
        h = -int64_t(dy), v = dx;
        break;
    case 180:
        h = -int64_t(dx), v = dy;
        break;
    case 270:
        h = dy, v = -int64_t(dx);
        break;
    default:
        return;
    }
    add(box->left, h), add(box->right, h), add(box->top, v), add(box->bottom, v);
}

// Narrows the box to the part seen at zoom z, from its top-left corner.
void NarrowBox(ASFixedRect* box, double z) {
    // Left and top stay fixed while right and bottom move; e.g. a box from left 0 to right 612
    // points at z 2 keeps 306 points, so right becomes 306 × 65536.
    double width = (box->right / 65536.0 - box->left / 65536.0) / z;
    double height = (box->bottom / 65536.0 - box->top / 65536.0) / z;
    // Adding 0.5 before truncating rounds positive spans to the nearest 1/65536 point.
    box->right = box->left + TruncToInt32(width * 65536 + 0.5);
    box->bottom = box->top + TruncToInt32(height * 65536 + 0.5);
}

} // namespace

int32_t CmdThumbnail(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    const char* path = ArgumentText(args, argLength, 0);
    int64_t number = ArgumentNumber(args, argLength, 1);
    int32_t boxWidth = ArgInt32(args, argLength, 2);
    int32_t boxHeight = ArgInt32(args, argLength, 3);

    OpenDocument doc;
    AcquiredPage page;
    ErrorCode code = guarded([&] {
        doc = OpenInBackground(path);
        // This command takes page numbers from 1.
        page = AcquiredPage(doc.get(), static_cast<ASInt32>(number - 1));
    });
    if (code != kErrNone)
        return 0;

    RenderTarget target;
    code = guarded([&] {
        PageGeometry geometry = ReadPageGeometry(page.get());
        int32_t width = 0, height = 0, scale = 100;
        PageSizeInPoints(geometry, &width, &height);
        // The page size in points at scale 100 goes to FitToBox with the box; the width, height
        // and scale it leaves size the bitmap and build the matrix alike.
        FitToBox(boxWidth, boxHeight, &width, &height, &scale);
        // Known before drawing: a bitmap that cannot go back is not drawn at all.
        if (!CheckReplyRoom(reply, ReplyBitmapBytes(width, height)) ||
            !target.Create(width, height))
            Host().core->raise(err::kGeneral);
        ASFixedMatrix matrix = PageMatrixPercent(geometry.crop, geometry.rotate, scale);
        DrawPageThroughHost(page.get(), nullptr, target.dc(), matrix, &geometry.crop);
    });
    // Released and closed whether or not drawing failed, the page before its document.
    page.Release();
    doc.Close();
    if (code != kErrNone)
        return 0;
    return WriteReplyBitmap(target.bitmap(), reply) ? 1 : 0;
}

int32_t CmdRenderView(char* args, int32_t& argLength, ReplyBlock reply) {
    ClearReply(reply);
    const char* path = ArgumentText(args, argLength, 0);
    int64_t index = ArgumentNumber(args, argLength, 1);
    int32_t width = ArgInt32(args, argLength, 2);
    int32_t height = ArgInt32(args, argLength, 3);
    // The zoom arrives as 16.16 fixed point; e.g. 131072 gives 2.0, and 0 asks for the page to be
    // fitted.
    double z = ArgumentNumber(args, argLength, 4) / 65536.0;
    ASFixed dx = FixedFromArg(ArgumentNumber(args, argLength, 5));
    ASFixed dy = FixedFromArg(ArgumentNumber(args, argLength, 6));

    OpenDocument doc;
    AcquiredPage page;
    ErrorCode code = guarded([&] {
        doc = OpenInBackground(path);
        // This index is passed unchanged, so this command counts pages from 0.
        page = AcquiredPage(doc.get(), static_cast<ASInt32>(index));
    });
    if (code != kErrNone) {
        // On failure this command writes the host's error text into the reply, which the thumbnail
        // command does not.
        WriteHostErrorText(code, reply.data);
        return 0;
    }
    // Room is checked for the requested width and height, which are always the bitmap's size here.
    if (!CheckReplyRoom(reply, ReplyBitmapBytes(width, height)))
        return 0;

    RenderTarget target;
    code = guarded([&] {
        PageGeometry geometry = ReadPageGeometry(page.get());
        // Fitting uses the requested size as the box; e.g. a fitted scale of 50 gives z 0.5.
        if (z == 0) {
            int32_t w = 0, h = 0, scale = 100;
            PageSizeInPoints(geometry, &w, &h);
            FitToBox(width, height, &w, &h, &scale);
            z = scale * 0.01;
        }
        if (!target.Create(width, height))
            Host().core->raise(err::kNoMemory);
        // The crop box is copied, shifted by the offsets and narrowed to the part visible at z,
        // and that box both builds the matrix and clips the drawing.
        ASFixedRect box = geometry.crop;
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
