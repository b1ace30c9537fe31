#include "imaging/image_file_import.h"

#include "call/call_progress.h"
#include "host/creator_entries.h"
#include "host/host_services.h"
#include "imaging/image_library.h"
#include "imaging/image_page.h"
#include "imaging/import_progress.h"
#include "imaging/jpeg_as_tiff.h"
#include "imaging/recognition_image.h"
#include "imaging/text_layer.h"
#include "recognition/recognition_pool.h"
#include "resources/string_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace qbsupport {

using namespace qbapi;

namespace {

void setCreatorAndProducer(PDDoc doc) {
    // Each text is copied out of the shared resource buffer before the next is read.
    std::string major = LoadResourceText(kStrMajorVersion);
    std::string minor = LoadResourceText(kStrMinorVersion);
    SetCreatorAndProducer(doc, LoadResourceText(kStrCreator), major, minor);
}

// Recognition beside the import: the pool, and each page's image size for placing its words.
struct Recognition {
    RecognitionPool pool;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;

    Recognition(const std::string& languages, int32_t pages)
        : pool(languages, pages,
               std::min<unsigned>(RecognitionPool::WorkersForThisMachine(),
                                  static_cast<unsigned>(pages))),
          sizes(static_cast<std::size_t>(pages)) {}

    // Polled while waiting for the workers: their progress goes out, the cancel comes in.
    bool cancelled() {
        ReportRecognisedPages(pool.Recognised());
        return IsCallCancelled();
    }

    // Hands the page's grey samples to the workers before the DIB is changed in place.
    bool submit(HGLOBAL dib, int32_t i) {
        std::optional<GreyPage> grey;
        {
            qb::GlobalLockGuard lock(dib);
            DibPage page;
            if (!ReadDibPage(lock.data(), GlobalSize(dib), page))
                return false;
            grey = GreyPageOf(page);
        }
        if (!grey)
            return false;
        sizes[static_cast<std::size_t>(i)] = {grey->width, grey->height};
        return pool.Submit(i, std::move(*grey), [this] { return cancelled(); });
    }
};

// A Group 4 page goes in with its coded data as stored; any other page, or one the library
// cannot hand over that way, through its DIB. With recognition, every page's pixels go to the
// workers as well (a Group 4 page decoded for them alone).
bool importPage(PDDoc doc, const char* imagePath, int32_t i, const JpegAsTiff* jpeg,
                Recognition* recognition) {
    PlexiProgress progress{sizeof(PlexiProgress),    1, &ImportLoadProgress,
                           static_cast<uint32_t>(i), 0, 0};
    qb::GlobalHandle g4(ImageLoadG4Data(imagePath, i, &progress));
    if (g4) {
        if (recognition) {
            qb::GlobalHandle decoded(ImageLoadDib(imagePath, i, nullptr));
            if (!decoded || !recognition->submit(decoded.get(), i))
                return false;
        }
        return AddG4ImagePage(doc, g4.get(), i) != 0;
    }
    if (IsCallCancelled())
        return false;
    qb::GlobalHandle dib(ImageLoadDib(imagePath, i, &progress));
    if (jpeg)
        jpeg->FixResolution(dib.get());
    if (dib && recognition && !recognition->submit(dib.get(), i))
        return false;
    return dib && AddImagePage(doc, dib.get(), i) != 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Says which page failed: a damaged file must not pass for a shorter one.
void putPageFailed(ReplyBlock reply, int32_t index) {
    char text[kResourceTextSize];
    std::snprintf(text, sizeof text, LoadResourceText(kStrImagePageFailed),
                  static_cast<int>(index) + 1);
    PutText(reply, text);
}

void putEngineFailed(ReplyBlock reply, const std::string& languages) {
    char text[kResourceTextSize];
    std::snprintf(text, sizeof text, LoadResourceText(kStrTextLayerEngine), languages.c_str());
    PutText(reply, text);
}
#pragma GCC diagnostic pop

// Every page of the image into doc; false at the first page that fails or a cancel.
bool importPages(PDDoc doc, const char* imagePath, int32_t pages, const JpegAsTiff* jpeg,
                 Recognition* recognition, ReplyBlock reply) {
    for (int32_t i = 0; i < pages; ++i) {
        if (IsCallCancelled())
            return false;
        if (!importPage(doc, imagePath, i, jpeg, recognition)) {
            if (!IsCallCancelled() && !(recognition && recognition->pool.EngineFailed()))
                putPageFailed(reply, i);
            return false;
        }
        if (recognition)
            ReportRecognisedPages(recognition->pool.Recognised());
    }
    return true;
}

// Waits for the last pages' words and writes each page's layer.
bool addTextLayers(PDDoc doc, int32_t pages, Recognition& recognition, ReplyBlock reply) {
    if (!recognition.pool.Finish([&] { return recognition.cancelled(); }))
        return false;
    ReportRecognisedPages(pages);
    TextLayerFont font;
    ErrorCode code = guarded([&] {
        for (int32_t i = 0; i < pages && !IsCallCancelled(); ++i) {
            const auto& [width, height] = recognition.sizes[static_cast<std::size_t>(i)];
            AddTextLayer(doc, i, recognition.pool.Words(i), width, height, font);
        }
    });
    if (code != kErrNone)
        WriteHostErrorText(code, reply.data, reply.size);
    return code == kErrNone && !IsCallCancelled();
}

bool importWithLayers(PDDoc doc, const char* imagePath, int32_t pages, const JpegAsTiff* jpeg,
                      const std::string& languages, ReplyBlock reply) {
    SetImportPageCount(pages);
    std::optional<Recognition> recognition;
    if (!languages.empty()) {
        CountRecognitionInProgress();
        // Threads the system cannot give fail the import, not the host.
        try {
            recognition.emplace(languages, pages);
        } catch (const std::exception&) {
            return false;
        }
    }
    ReportImportProgress(0);
    Recognition* r = recognition ? &*recognition : nullptr;
    bool ok = importPages(doc, imagePath, pages, jpeg, r, reply) &&
              (!r || addTextLayers(doc, pages, *r, reply));
    if (!ok && r && r->pool.EngineFailed())
        putEngineFailed(reply, languages);
    return ok;
}

} // namespace

PDDoc ImportImageFile(const char* imagePath, const std::string& languages, ReplyBlock reply) {
    std::string libraryPath = ImageLibraryPath();
    if (libraryPath.empty() || BindImageLibrary(libraryPath.c_str()) == 0)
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
        ok = pages > 0 && importWithLayers(doc.get(), imagePath, pages, jpeg ? &*jpeg : nullptr,
                                           languages, reply);
    }
    if (ok)
        ReportImportProgress(100);
    ImageLibraryDone();
    return ok ? doc.release() : nullptr;
}

} // namespace qbsupport
