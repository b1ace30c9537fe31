#include "tiff_open.h"

#include "platform/sinks.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace plexi {
namespace {

std::string formatMessage(const char* format, va_list args) {
    char buffer[1024];
    int length = std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    if (length < 0)
        return std::string();
    return std::string(buffer,
                       static_cast<size_t>(length) < sizeof buffer ? length : sizeof buffer - 1);
}

} // namespace

int TiffErrorHandler(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    // Called from inside libtiff: nothing may unwind through its C frames.
    try {
        auto* route = static_cast<const TiffMessageRoute*>(userData);
        if (route && route->messages == TiffMessages::Silent)
            return 1;
        std::string caption = std::string(module && *module ? module : "TIFFLIB") + " Error";
        std::string text = formatMessage(format, args);
        if (route && route->page >= 0)
            text = "Page " + std::to_string(route->page + 1) + ": " + text;
        qb::ShowMessageBox(caption, text, qb::MessageIcon::Exclamation);
    } catch (...) {
    }
    return 1; // handled: libtiff's process-wide handler stays silent
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // warnings about damaged files are not worth showing
}

TiffOpenOptionsHandle MakeTiffOpenOptions(TiffMessages messages, tmsize_t maxAllocation) {
    TiffOpenOptionsHandle options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(
        options.get(), messages == TiffMessages::Shown ? TiffErrorHandler : TiffWarningHandler,
        nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarningHandler, nullptr);
    if (maxAllocation > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxAllocation);
    return options;
}

TiffOpenOptionsHandle MakeTiffOpenOptions(TiffMessageRoute* route, tmsize_t maxAllocation) {
    TiffOpenOptionsHandle options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffErrorHandler, route);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarningHandler, route);
    if (maxAllocation > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxAllocation);
    return options;
}

TiffHandle OpenTiff(const char* path, const char* mode) {
    if (!path || !mode)
        return nullptr;
    // A few hundred bytes of header can ask libtiff for gigabytes of strip buffer; no buffer of a
    // page we can load is larger than the largest DIB we hand out.
    TiffOpenOptionsHandle options = MakeTiffOpenOptions(TiffMessages::Shown, kMaxLibtiffAllocation);
    if (!options)
        return nullptr;
    return TiffHandle(TIFFOpenExt(path, mode, options.get()));
}

} // namespace plexi
