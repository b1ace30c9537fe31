#include "tiff_handle.h"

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

struct OpenOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

int TiffErrorHandler(TIFF*, void*, const char* module, const char* format, va_list args) {
    // Called from inside libtiff: nothing may unwind through its C frames.
    try {
        std::string caption = std::string(module && *module ? module : "TIFFLIB") + " Error";
        qb::ShowMessageBox(caption, formatMessage(format, args), qb::MessageIcon::Exclamation);
    } catch (...) {
    }
    return 1; // handled: libtiff's process-wide handler stays silent
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // warnings about damaged files are not worth showing
}

// Matches the largest DIB the loaders hand out.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t(1) << 30;

TiffHandle OpenTiff(const char* path, const char* mode) {
    if (!path || !mode)
        return nullptr;
    std::unique_ptr<TIFFOpenOptions, OpenOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffErrorHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarningHandler, nullptr);
    // A few hundred bytes of header can ask libtiff for gigabytes of strip buffer; no buffer of a
    // page we can load is larger than the largest DIB we hand out.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibtiffAllocation);
    return TiffHandle(TIFFOpenExt(path, mode, options.get()));
}

} // namespace plexi
