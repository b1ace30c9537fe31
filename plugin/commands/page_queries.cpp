#include "commands/page_queries.h"

#include "call/reply_block.h"
#include "channel/arguments.h"
#include "host/host_handles.h"
#include "host/host_services.h"
#include "imaging/page_geometry.h"
#include "imaging/render_target.h"
#include "platform/window.h"

#include <functional>

namespace qbsupport {
namespace {

using namespace qbapi;

enum class ErrorReply { Text, Nothing };

// The common frame: open the file, acquire the page by the index in field 1, do the work,
// release the page, close the document. A host error leaves its text in the reply (unless the
// command writes nothing on failure) and fails.
int32_t OnPage(char* args, int32_t argLength, ReplyBlock reply, ErrorReply onError,
               const std::function<void(PDDoc, AcquiredPage&)>& work) {
    ArgumentFields fields(args, argLength);
    const char* path = fields.text(0);
    int64_t index = fields.number(1);
    ErrorCode code = guarded([&] {
        OpenDocument doc = OpenInBackground(path);
        AcquiredPage page(doc.get(), TruncToInt32(double(index)));
        work(doc.get(), page);
    });
    if (code == kErrNone)
        return 1;
    if (onError == ErrorReply::Text)
        WriteHostErrorText(code, reply.data);
    return 0;
}

void PutBox(ReplyBlock reply, const ASFixedRect& box) {
    PutInt32(reply.data, box.left);
    PutInt32(reply.data + 4, box.top);
    PutInt32(reply.data + 8, box.right);
    PutInt32(reply.data + 12, box.bottom);
}

} // namespace

// 1052: the page's rotation (32-bit).
int32_t CmdGetPageRotation(char* args, int32_t& argLength, ReplyBlock reply) {
    return OnPage(args, argLength, reply, ErrorReply::Text, [&](PDDoc, AcquiredPage& page) {
        PutInt32(reply.data, Host().model->pageGetRotate(page.get()));
    });
}

// 2063: the page's rotation (16-bit).
int32_t CmdGetPageRotationShort(char* args, int32_t& argLength, ReplyBlock reply) {
    return OnPage(args, argLength, reply, ErrorReply::Text, [&](PDDoc, AcquiredPage& page) {
        PutInt16(reply.data, static_cast<int16_t>(Host().model->pageGetRotate(page.get())));
    });
}

// 1053: the page's size as it is seen.
int32_t CmdGetPageSize(char* args, int32_t& argLength, ReplyBlock reply) {
    return OnPage(args, argLength, reply, ErrorReply::Text, [&](PDDoc, AcquiredPage& page) {
        PageGeometry g = ReadPageGeometry(page.get());
        // Whole points, rounded toward minus infinity.
        int32_t width = static_cast<int32_t>((int64_t(g.crop.right) - g.crop.left) >> 16);
        int32_t height = static_cast<int32_t>((int64_t(g.crop.top) - g.crop.bottom) >> 16);
        bool turned = g.rotate == 90 || g.rotate == 270;
        PutInt32(reply.data, turned ? height : width);
        PutInt32(reply.data + 4, turned ? width : height);
    });
}

// 2064: the page's crop box.
int32_t CmdGetCropBox(char* args, int32_t& argLength, ReplyBlock reply) {
    return OnPage(args, argLength, reply, ErrorReply::Nothing, [&](PDDoc, AcquiredPage& page) {
        ASFixedRect box{};
        Host().model->pageGetCropBox(page.get(), &box);
        PutBox(reply, box);
    });
}

// 2065: the page's media box.
int32_t CmdGetMediaBox(char* args, int32_t& argLength, ReplyBlock reply) {
    return OnPage(args, argLength, reply, ErrorReply::Nothing, [&](PDDoc, AcquiredPage& page) {
        ASFixedRect box{};
        Host().model->pageGetMediaBox(page.get(), &box);
        PutBox(reply, box);
    });
}

// 1054: the page drawn into a window.
int32_t CmdDrawPage(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    HWND window = qb::HwndFromValue(static_cast<uint64_t>(fields.number(2)));
    int64_t dx = fields.number(4);
    int64_t dy = fields.number(5);
    int64_t zoom = fields.number(6);
    return OnPage(args, argLength, reply, ErrorReply::Text, [&](PDDoc, AcquiredPage& page) {
        PageGeometry g = ReadPageGeometry(page.get());
        int32_t scale = TruncToInt32(double(zoom));
        ASFixedMatrix m = PageMatrixPercent(g.crop, g.rotate, scale);
        auto shift = [](ASFixed v, int64_t pixels) {
            return static_cast<ASFixed>(
                static_cast<uint32_t>(uint64_t(v) + (uint64_t(pixels) << 16)));
        };
        m.h = shift(m.h, dx);
        m.v = shift(m.v, dy);
        // The device context field names a context in the application's process, which this
        // process cannot reach: the window's published surface is the target either way.
        DrawPageThroughHost(page.get(), window, nullptr, m, nullptr);
    });
}

// 2066: the page's rotation set, the file saved.
int32_t CmdSetPageRotation(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    int64_t rotation = fields.number(2);
    return OnPage(args, argLength, reply, ErrorReply::Text, [&](PDDoc doc, AcquiredPage& page) {
        Host().model->pageSetRotate(page.get(),
                                    static_cast<ASInt32>(TruncToInt32(double(rotation))));
        page.Release();
        Host().model->docSave(doc, kSaveFull, nullptr, nullptr);
    });
}

// 2067: the page deleted, the file saved.
int32_t CmdDeletePage(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    int64_t index = fields.number(1);
    return OnPage(args, argLength, reply, ErrorReply::Text, [&](PDDoc doc, AcquiredPage& page) {
        page.Release();
        ASInt32 i = static_cast<ASInt32>(TruncToInt32(double(index)));
        Host().model->docDeletePages(doc, i, i);
        Host().model->docSave(doc, kSaveFull, nullptr, nullptr);
    });
}

} // namespace qbsupport
