#include "imaging/image_file_import.h"

#include "call/call_progress.h"
#include "host/creator_entries.h"
#include "host/host_services.h"
#include "imaging/image_library.h"
#include "imaging/image_page.h"
#include "imaging/import_progress.h"
#include "imaging/jpeg_as_tiff.h"
#include "resources/string_table.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace qbsupport {

using namespace qbapi;

namespace {

void setCreatorAndProducer(PDDoc doc) {
    // Each text is copied out of the shared resource buffer before the next is read.
    std::string major = LoadResourceText(kStrMajorVersion);
    std::string minor = LoadResourceText(kStrMinorVersion);
    SetCreatorAndProducer(doc, LoadResourceText(kStrCreator), major, minor);
}

// A Group 4 page goes in with its coded data as stored; any other page, or one the library
// cannot hand over that way, through its DIB.
bool importPage(PDDoc doc, const char* imagePath, int32_t i, const JpegAsTiff* jpeg) {
    PlexiProgress progress{sizeof(PlexiProgress),    1, &ImportLoadProgress,
                           static_cast<uint32_t>(i), 0, 0};
    qb::GlobalHandle g4(ImageLoadG4Data(imagePath, i, &progress));
    if (g4)
        return AddG4ImagePage(doc, g4.get(), i) != 0;
    if (IsCallCancelled())
        return false;
    qb::GlobalHandle dib(ImageLoadDib(imagePath, i, &progress));
    if (jpeg)
        jpeg->FixResolution(dib.get());
    return dib && AddImagePage(doc, dib.get(), i) != 0;
}

// Says which page failed: a damaged file must not pass for a shorter one.
void putPageFailed(ReplyBlock reply, int32_t index) {
    char text[kResourceTextSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, LoadResourceText(kStrImagePageFailed),
                  static_cast<int>(index) + 1);
#pragma GCC diagnostic pop
    PutText(reply, text);
}

// Every page of the image into doc; false at the first page that fails or a cancel.
bool importPages(PDDoc doc, const char* imagePath, int32_t pages, const JpegAsTiff* jpeg,
                 ReplyBlock reply) {
    SetImportPageCount(pages);
    ReportImportProgress(0);
    for (int32_t i = 0; i < pages; ++i) {
        if (IsCallCancelled())
            return false;
        if (!importPage(doc, imagePath, i, jpeg)) {
            if (!IsCallCancelled())
                putPageFailed(reply, i);
            return false;
        }
    }
    return true;
}

} // namespace

PDDoc ImportImageFile(const char* imagePath, ReplyBlock reply) {
    std::string libraryPath = ImageLibraryPath();
    if (libraryPath.empty() || LoadImageLibrary(libraryPath.c_str()) == 0)
        return nullptr;
    OpenDocument doc;
    ErrorCode code = guarded([&] {
        doc = OpenDocument(Host().model->docCreate());
        setCreatorAndProducer(doc.get());
    });
    bool ok = code == kErrNone && doc;
    // A JPEG is one page, read from the TIFF the library makes of it.
    std::optional<JpegAsTiff> jpeg;
    if (ok && JpegAsTiff::IsJpeg(imagePath)) {
        jpeg.emplace();
        ok = jpeg->Convert(imagePath);
        imagePath = jpeg->path();
    }
    if (ok) {
        int32_t pages = ImagePageCount(imagePath);
        ok = pages > 0 && importPages(doc.get(), imagePath, pages, jpeg ? &*jpeg : nullptr, reply);
    }
    if (ok)
        ReportImportProgress(100);
    UnloadImageLibrary();
    return ok ? doc.release() : nullptr;
}

} // namespace qbsupport
