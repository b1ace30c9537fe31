/*
 * Turns three friendly subcommands into page calls. thumbnail and view check and reshape their
 * arguments, with the page counted from 1, and hand them to RunNumberedCall with a small reply
 * area. draw instead creates a hidden window with a published surface, asks the host through a
 * CallChannel to draw the page into that window by its handle, then saves the surface as a bitmap
 * file. RunPageSubcommand picks one of them by command name and reports whether it claimed the
 * name.
 */
#include "page_subcommands.h"

#include "client/bitmap_file.h"
#include "client/call_channel.h"
#include "client/call_request.h"
#include "client/reply_decode.h"
#include "failure_reason.h"
#include "path_arguments.h"
#include "platform/dib.h"
#include "platform/window.h"
#include "platform/window_surface.h"
#include "run_call.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qbcall {
namespace {

using qbprotocol::Command;

constexpr const char* kDrawUsage =
    "usage: qbcall thumbnail PDF PAGE WIDTH HEIGHT OUT\n"
    "       qbcall view PDF PAGE WIDTH HEIGHT ZOOM X Y OUT   (ZOOM 1 = 100 %, 0 = fit)\n"
    "       qbcall draw PDF PAGE --size WxH --zoom PERCENT [--offset X,Y] --out FILE\n"
    "PAGE counts from 1; `qbcall view --help` and the like give an example.\n";

// Without --area-size, the area is made just as large as the command's reply needs: a 4 MiB
// default area costs more to create than a thumbnail costs to draw.
std::size_t TightArea(std::size_t requested) {
    // An explicit --area-size passes through unchanged; 0, meaning none was given, becomes 1
    // rather than the default.
    return requested ? requested : 1;
}

int Usage(const char* problem) {
    std::fprintf(stderr, "qbcall: %s\n%s", problem, kDrawUsage);
    return kExitUsage;
}

bool ParseInt(const std::string& text, long* value) {
    char* end = nullptr;
    // errno is cleared first because strtol sets it only on a range error; with the end check this
    // refuses empty text, trailing characters and values beyond long, while leading spaces and a
    // sign are still accepted.
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end && *end == '\0' && errno == 0;
}

// "W<sep>H" with two decimal numbers.
bool ParsePair(const std::string& text, char sep, long* a, long* b) {
    // Splits at the first separator only, so "10x20x30" fails because "20x30" is not a number.
    std::size_t at = text.find(sep);
    return at != std::string::npos && ParseInt(text.substr(0, at), a) &&
           ParseInt(text.substr(at + 1), b);
}

// PAGE as people count, from 1.
bool ParsePage(const std::string& text, long* page) {
    // Page 0 and negatives are refused; no upper bound is checked here.
    return ParseInt(text, page) && *page >= 1;
}

int RunThumbnail(const Options& options) {
    if (options.args.size() != 5)
        return Usage("thumbnail takes PDF PAGE WIDTH HEIGHT OUT");
    Options call = options;
    if (!ParsePage(options.args[1], &call.page))
        return Usage("PAGE is a page number, the first page is 1");
    // PDF, PAGE as typed, WIDTH and HEIGHT go on as the call's arguments, the parsed page rides
    // along in call.page, and OUT goes to the --out field.
    call.args.assign(options.args.begin(), options.args.begin() + 4);
    call.out = options.args[4];
    call.areaSize = TightArea(options.areaSize);
    return RunNumberedCall(call, +Command::Thumbnail);
}

int RunView(const Options& options) {
    if (options.args.size() != 8)
        return Usage("view takes PDF PAGE WIDTH HEIGHT ZOOM X Y OUT");
    char* end = nullptr;
    double zoom = std::strtod(options.args[4].c_str(), &end);
    // !(zoom >= 0) also refuses NaN; the cap keeps zoom * 65536 at most 2147418112, below INT_MAX.
    if (!end || *end != '\0' || !(zoom >= 0) || zoom > 32767)
        return Usage("ZOOM is a factor from 0 (fit) up");
    Options call = options;
    if (!ParsePage(options.args[1], &call.page))
        return Usage("PAGE is a page number, the first page is 1");
    // ZOOM is sent scaled by 65536: 1.5 becomes llround(1.5 * 65536) = 98304, and 0 stays 0 for
    // fit.
    call.args = {options.args[0],
                 std::to_string(call.page - 1), // the command counts from 0
                 options.args[2],
                 options.args[3],
                 std::to_string(std::llround(zoom * 65536)),
                 options.args[5],
                 options.args[6]};
    call.out = options.args[7];
    call.areaSize = TightArea(options.areaSize);
    return RunNumberedCall(call, +Command::RenderView);
}

struct DrawArgs {
    std::string pdf, out;
    long page = 0, width = 0, height = 0, zoom = 100, x = 0, y = 0;
};

bool ParseDraw(const Options& options, DrawArgs* d, std::string* problem) {
    std::vector<std::string> plain;
    // A global --out given before the subcommand is the default; an --out among the arguments
    // overrides it.
    std::string out = options.out;
    bool sized = false;
    for (std::size_t i = 0; i < options.args.size(); ++i) {
        const std::string& a = options.args[i];
        // An option word in last place has no value and falls through to plain, where it spoils
        // the count and the usage error follows.
        bool hasValue = i + 1 < options.args.size();
        if (a == "--size" && hasValue) {
            // Only the last --size counts; a malformed one returns at once.
            sized = ParsePair(options.args[++i], 'x', &d->width, &d->height);
            if (!sized)
                return *problem = "--size is WIDTHxHEIGHT", false;
        } else if (a == "--zoom" && hasValue) {
            if (!ParseInt(options.args[++i], &d->zoom))
                return *problem = "--zoom is a whole percentage", false;
        } else if (a == "--offset" && hasValue) {
            if (!ParsePair(options.args[++i], ',', &d->x, &d->y))
                return *problem = "--offset is X,Y in pixels", false;
        } else if (a == "--out" && hasValue) {
            out = options.args[++i];
        } else {
            plain.push_back(a);
        }
    }
    // Exactly PDF and PAGE, in that order, must remain once the options are taken out.
    if (plain.size() != 2 || !sized || out.empty())
        return *problem = "draw takes PDF PAGE, --size and --out", false;
    if (!ParsePage(plain[1], &d->page))
        return *problem = "PAGE is a page number, the first page is 1", false;
    d->pdf = plain[0];
    d->out = out;
    return true;
}

// The window needs no handling of its own; it only provides a handle and a surface.
qb::LRESULT DrawTargetProc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam) {
    return qb::DefWindowProc(hwnd, message, wParam, lParam);
}

// A hidden window of ours whose published surface the host draws into.
class DrawTarget {
public:
    ~DrawTarget() {
        if (window_)
            qb::DestroyWindow(window_);
    }
    bool Create(long width, long height, std::string* problem) {
        // The class is registered once per process on first use; a failed registration is
        // remembered and fails every later Create.
        static const bool registered = [] {
            qb::WNDCLASS wc;
            wc.lpfnWndProc = &DrawTargetProc;
            wc.lpszClassName = "QbCallDrawTarget";
            return qb::RegisterClass(wc);
        }();
        if (!registered)
            return *problem = "cannot register the drawing window", false;
        window_ = qb::CreateWindowEx(0, "QbCallDrawTarget", "qbcall draw", 0, 0, 0, int(width),
                                     int(height), nullptr, nullptr, nullptr, nullptr);
        if (!window_)
            return *problem = qb::LastWindowError(), false;
        // Create succeeds only when the published surface converts to true.
        surface_ = qb::WindowSurface::Publish(window_, int(width), int(height), problem);
        return bool(surface_);
    }
    HWND window() const { return window_; }
    // The surface as a packed DIB (header and rows as stored).
    std::vector<uint8_t> Dib() const {
        qb::SurfaceView view = surface_.view();
        // The header describes uncompressed 24-bit pixels with biSizeImage = stride × rows, so row
        // padding is kept; e.g. stride 300 and height 50 give 15000 bytes of rows after the
        // header.
        qb::BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = view.width;
        h.biHeight = view.height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = qb::BI_RGB;
        h.biSizeImage = uint32_t(view.stride * std::size_t(view.height));
        std::vector<uint8_t> dib(sizeof h + h.biSizeImage);
        std::memcpy(dib.data(), &h, sizeof h);
        std::memcpy(dib.data() + sizeof h, view.bits, h.biSizeImage);
        return dib;
    }

private:
    HWND window_ = nullptr;
    qb::WindowSurface surface_;
};

int RunDraw(const Options& options) {
    DrawArgs d;
    std::string problem;
    if (!ParseDraw(options, &d, &problem))
        return Usage(problem.c_str());
    // Only the document is a path; its place comes first in the command's arguments.
    std::vector<std::string> paths = {d.pdf};
    // The PDF path is made absolute and an OUT that is the same file as the PDF is refused; d.out
    // itself is checked but stays as typed.
    if (!PreparePathArguments(+Command::DrawPage, &paths, {d.out}, &problem)) {
        std::fprintf(stderr, "qbcall: %s\n", problem.c_str());
        return kExitUsage;
    }
    if (!AcceptsBitmapOutName(d.out))
        return kExitUsage;
    d.pdf = paths[0];
    DrawTarget target;
    // The window is made before connecting so its handle can go into the arguments; the destructor
    // destroys it on every return below.
    if (!target.Create(d.width, d.height, &problem)) {
        std::fprintf(stderr, "qbcall: %s\n", problem.c_str());
        return kExitUsage;
    }
    qbclient::CallChannel channel;
    if (!channel.Connect(&problem)) {
        std::fprintf(stderr, "qbcall: %s\n", NoHostText().c_str());
        return kExitRefused;
    }
    // In the command's order: page counted from 0, the window handle as a number, a literal 0, the
    // offset and the zoom percentage.
    std::vector<std::string> args = {d.pdf,
                                     std::to_string(d.page - 1), // the command counts from 0
                                     std::to_string(qb::HwndToValue(target.window())),
                                     "0",
                                     std::to_string(d.x),
                                     std::to_string(d.y),
                                     std::to_string(d.zoom)};
    qbclient::CallOutcome outcome =
        channel.Call(+Command::DrawPage, args,
                     qbclient::CallAreaSize(+Command::DrawPage, args, TightArea(options.areaSize)));
    // The error text is taken from the reply block before Finish is called.
    if (outcome.status == qbclient::CallOutcome::Status::Ng) {
        std::string text = qbclient::ReplyErrorText(channel.replyBlock(), channel.replyCapacity());
        channel.Finish();
        std::string reason = FailureReason(+Command::DrawPage, args, text, d.page);
        std::fputs(FailureLine(+Command::DrawPage, args, reason).c_str(), stderr);
        return kExitNg;
    }
    // Any status other than Ok or Ng exits with kExitRefused, using the outcome's own error text
    // when it has one; Finish is not called on this path.
    if (outcome.status != qbclient::CallOutcome::Status::Ok) {
        std::fprintf(stderr, "qbcall: %s\n",
                     outcome.error.empty() ? "the plug-in refused the request"
                                           : outcome.error.c_str());
        return kExitRefused;
    }
    channel.Finish();
    // The surface is copied only after an Ok reply.
    std::vector<uint8_t> dib = target.Dib();
    if (!qbclient::WriteBitmapFile(d.out, dib.data(), dib.size(), &problem)) {
        std::fprintf(stderr, "qbcall: %s\n", problem.c_str());
        return kExitOutput;
    }
    // The size printed is the one asked for with --size, not one read back from the surface.
    std::printf("RET_OK\nwidth: %ld\nheight: %ld\n", d.width, d.height);
    return kExitOk;
}

} // namespace

// Other names return false and leave *exitCode untouched, so main tries the next family.
bool RunPageSubcommand(const Options& options, int* exitCode) {
    if (options.command == "thumbnail")
        *exitCode = RunThumbnail(options);
    else if (options.command == "view")
        *exitCode = RunView(options);
    else if (options.command == "draw")
        *exitCode = RunDraw(options);
    else
        return false;
    return true;
}

} // namespace qbcall
