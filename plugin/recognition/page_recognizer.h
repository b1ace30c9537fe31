// Text recognition of one page at a time with the Tesseract engine, for one thread. Each worker
// owns its own recognizer: an engine instance must not be shared between threads.
#pragma once

#include "recognition/recognised_page.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace qbsupport {

class PageRecognizer {
public:
    // Words below this confidence (0-100) are dropped: noise reads as short words of low
    // confidence, and a layer of garbage is worse than none. A page where most words fall
    // below it (noise, a photograph) is taken as unreadable and gives no words at all.
    static constexpr float kMinConfidence = 50.0f;

    // Null when the engine cannot start with these languages ("eng+jpn": a trained-data file
    // missing, say).
    static std::unique_ptr<PageRecognizer> Create(const std::string& languages);
    ~PageRecognizer();
    PageRecognizer(const PageRecognizer&) = delete;
    PageRecognizer& operator=(const PageRecognizer&) = delete;

    // The words of the page, in reading order; empty for a page without readable text. Nullopt
    // when recognition failed or `stop` became true meanwhile.
    std::optional<RecognisedWords> Recognise(const GreyPage& page, const std::atomic<bool>& stop);

private:
    struct EngineDeleter {
        void operator()(tesseract::TessBaseAPI* engine) const;
    };
    using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;
    explicit PageRecognizer(Engine engine);

    Engine engine_;
};

} // namespace qbsupport
