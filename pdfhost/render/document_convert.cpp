/*
 * Wraps the C converter for C++ callers: the converted PDF comes back as a std::string, the
 * malloc'd buffer is freed on every path, and each converter status becomes a host error code
 * passed to Raise.
 */
#include "render/document_convert.h"

#include "core/translate.h"
#include "render/mupdf_convert.h"

#include <cstdlib>
#include <memory>

namespace qbhost {
namespace {

// A scan of tens of thousands of pages is an archive, not a document to show.
constexpr int kMaxConvertedPages = 10000;

struct FreeBytes {
    void operator()(unsigned char* p) const { std::free(p); }
};

} // namespace

std::string ConvertToPdfBytes(const std::string& path) {
    unsigned char* raw = nullptr;
    std::size_t size = 0;
    char message[256];
    QbConvertStatus status = qb_mupdf_convert_to_pdf(path.c_str(), kMaxConvertedPages, &raw, &size,
                                                     message, sizeof message);
    // Taken before the switch so the buffer is freed whichever case leaves the function; raw stays
    // null on failure.
    std::unique_ptr<unsigned char, FreeBytes> owned(raw);
    switch (status) {
    case QB_CONVERT_OK:
        return std::string(reinterpret_cast<const char*>(owned.get()), size);
    case QB_CONVERT_NO_MEMORY:
        Raise(qbapi::err::kNoMemory);
    case QB_CONVERT_UNREADABLE:
        Raise(qbapi::err::kCannotConvert);
    case QB_CONVERT_FAILED:
        break;
    }
    Raise(qbapi::err::kGeneral);
}

} // namespace qbhost
