/*
 * Runs Tesseract on one grey page and turns its word results into RecognisedWords. Create starts
 * an LSTM-only engine for the given languages. Recognise hands the page's pixels to the engine,
 * lets the caller's stop flag cancel through the engine's progress monitor, and walks the results
 * word by word. collectWords numbers text lines, drops blank and low-confidence words, and places
 * each baseline; it discards the whole page when fewer than half its non-empty words survive the
 * filter. The engine is cleared after each page, so one recognizer serves many pages in turn.
 */
#include "recognition/page_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace qbsupport {
namespace {

struct ResultDeleter {
    void operator()(tesseract::ResultIterator* it) const { delete it; }
};
struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};

// The engine's cancel callback; cancel_this carries the caller's atomic stop flag.
bool stopRequested(void* stop, int) {
    return static_cast<const std::atomic<bool>*>(stop)->load();
}

bool blank(const char* text) {
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// The line's baseline under the word's middle; the word's bottom when the engine has none or
// gives one far from the word.
int32_t baselineUnder(tesseract::ResultIterator* it, const RecognisedWord& word) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2))
        return word.bottom;
    double middle = (word.left + word.right) / 2.0;
    // Interpolates the line's baseline at the word's middle: a baseline from (0,100) to (200,110)
    // under a word spanning x 90..110 gives y 105. When x1 equals x2, y1 is used.
    double y = x2 != x1 ? y1 + (y2 - y1) * (middle - x1) / (x2 - x1) : y1;
    int32_t height = word.bottom - word.top;
    // Kept only within one word height of the box: for top 80 and bottom 100, the accepted range
    // is 60..120.
    if (!(y >= word.top - height && y <= word.bottom + height))
        return word.bottom;
    return static_cast<int32_t>(std::lround(y));
}

RecognisedWords collectWords(tesseract::ResultIterator* it) {
    RecognisedWords words;
    constexpr auto level = tesseract::RIL_WORD;
    std::size_t seen = 0;
    int32_t line = -1;
    do {
        if (it->Empty(level))
            continue;
        // line starts at -1, so the first line is 0; the max below still gives 0 if the first word
        // is not flagged as a line start.
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
            ++line;
        // Counts every non-empty word, dropped ones included, so the half test compares against
        // all of them.
        ++seen;
        if (it->Confidence(level) < PageRecognizer::kMinConfidence)
            continue;
        std::unique_ptr<char, TextDeleter> text(it->GetUTF8Text(level));
        RecognisedWord word;
        if (!text || blank(text.get()) ||
            !it->BoundingBox(level, &word.left, &word.top, &word.right, &word.bottom))
            continue;
        word.text = text.get();
        word.line = std::max(line, 0);
        word.baseline = baselineUnder(it, word);
        words.push_back(std::move(word));
    } while (it->Next(level));
    // With 10 words seen, 4 kept gives 8 < 10 and the page yields nothing; 5 kept passes.
    if (words.size() * 2 < seen)
        words.clear();
    return words;
}

} // namespace

void PageRecognizer::EngineDeleter::operator()(tesseract::TessBaseAPI* engine) const {
    engine->End();
    delete engine;
}

PageRecognizer::PageRecognizer(Engine engine) : engine_(std::move(engine)) {}
PageRecognizer::~PageRecognizer() = default;

std::unique_ptr<PageRecognizer> PageRecognizer::Create(const std::string& languages) {
    Engine engine(new tesseract::TessBaseAPI());
    // A failed Init returns null, and the engine's deleter still calls End.
    if (engine->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
        return nullptr;
    // The engine's own debug files and messages have no place in a host process.
    engine->SetVariable("debug_file", "/dev/null");
    return std::unique_ptr<PageRecognizer>(new PageRecognizer(std::move(engine)));
}

std::optional<RecognisedWords> PageRecognizer::Recognise(const GreyPage& page,
                                                         const std::atomic<bool>& stop) {
    // Rejects empty sizes, sizes the engine's int arguments cannot hold, and buffers that are not
    // exactly width × height: 100 × 50 needs 5000 bytes.
    if (page.width == 0 || page.height == 0 || page.width > INT_MAX || page.height > INT_MAX ||
        page.pixels.size() != std::size_t{page.width} * page.height)
        return std::nullopt;
    // One byte per pixel, with a row stride of width bytes.
    engine_->SetImage(page.pixels.data(), static_cast<int>(page.width),
                      static_cast<int>(page.height), 1, static_cast<int>(page.width));
    if (page.pixelsPerInch > 0)
        engine_->SetSourceResolution(page.pixelsPerInch);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &stopRequested;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(&stop);
    int status = engine_->Recognize(&monitor);
    // A stop seen after Recognize returns is treated as a cancel as well.
    if (stop.load() || status != 0) {
        engine_->Clear();
        return std::nullopt;
    }
    RecognisedWords words;
    // A null iterator leaves the page with no words.
    if (std::unique_ptr<tesseract::ResultIterator, ResultDeleter> it{engine_->GetIterator()})
        words = collectWords(it.get());
    engine_->Clear();
    return words;
}

} // namespace qbsupport
