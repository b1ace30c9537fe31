// The progress record: both ways of accepting it, the values the TIFF decoder reports, cancel.
#include "page_loading.h"
#include "support/case_names.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

// Records every value; answers 0 (cancel) at call number `cancelAt` (1-based), if any.
struct Recorder {
    // Every value passed to the callback, in order.
    std::vector<int32_t> values;
    // 0 never cancels; otherwise only the call with that number answers 0, unlike the earlier
    // recorder that keeps cancelling.
    size_t cancelAt = 0;
};
// The callback reaches its recorder only through this global, which makeRecord sets.
Recorder* current = nullptr;

int32_t record(int32_t value, uint32_t userData) {
    // Every call must carry the user value 77 that makeRecord puts in the record.
    EXPECT_EQ(userData, 77u);
    current->values.push_back(value);
    return current->cancelAt && current->values.size() == current->cancelAt ? 0 : 1;
}

// Points the callback at `recorder` and fills the record as size, enabled, callback, user value,
// base, span.
PlexiProgress makeRecord(Recorder& recorder, int32_t base = 0, uint32_t span = 0) {
    current = &recorder;
    return PlexiProgress{sizeof(PlexiProgress), 1, record, 77, base, span};
}

// Eight pixels wide: 8-bit RGB rows need no padding, so they are decoded in place.
std::string stripedPage(uint32_t height, uint32_t rowsPerStrip, const std::string& name,
                        uint16_t bits = 8, bool rgb = false) {
    uint16_t samples = rgb ? 3 : 1;
    fixtures::TiffPage page =
        fixtures::Page(8, height, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK, bits, samples);
    page.rowsPerStrip = rowsPerStrip;
    // Row bytes are 8*bits/8 per sample, so a 2-bit grey row takes 2 bytes; every byte is 0x42.
    page.samples.assign(size_t(8 * bits / 8) * samples * height, 0x42);
    std::string path = fixtures::ScratchPath(name);
    EXPECT_TRUE(fixtures::WriteTiff(path, {page}));
    return path;
}

// A record's size and enabled flag, its starting base and span, whether AcceptPreparedSlice takes
// it, and base and span expected afterwards.
struct AcceptCase {
    const char* name;
    uint32_t size;
    int32_t enabled;
    int32_t base;
    uint32_t span;
    bool used;
    int32_t baseAfter;
    uint32_t spanAfter;
};

void PrintTo(const AcceptCase& c, std::ostream* os) {
    *os << c.name;
}

class PreparedSlice : public testing::TestWithParam<AcceptCase> {};

TEST_P(PreparedSlice, UsesSlicesAndChecksFreshRecords) {
    const AcceptCase& c = GetParam();
    Recorder recorder;
    PlexiProgress progress = makeRecord(recorder, c.base, c.span);
    progress.size = c.size;
    progress.enabled = c.enabled;
    // A non-null result means the record was taken.
    EXPECT_EQ(plexi::AcceptPreparedSlice(&progress) != nullptr, c.used);
    EXPECT_EQ(progress.base, c.baseAfter);
    EXPECT_EQ(progress.span, c.spanAfter);
    EXPECT_TRUE(recorder.values.empty()); // no opening call
}

constexpr uint32_t kFull = sizeof(PlexiProgress);

// A fresh record with span 0 gets base 0 and span 100; a prepared 40/100 slice is kept; records
// one byte short or disabled are refused and left as they were.
INSTANTIATE_TEST_SUITE_P(
    Records, PreparedSlice,
    testing::Values(AcceptCase{"fresh", kFull, 1, 0, 0, true, 0, 100},
                    AcceptCase{"prepared_slice", kFull, 1, 40, 100, true, 40, 100},
                    AcceptCase{"too_short", kFull - 1, 1, 0, 0, false, 0, 0},
                    AcceptCase{"disabled", kFull, 0, 0, 0, false, 0, 0},
                    AcceptCase{"too_short_with_slice", kFull - 1, 1, 5, 10, false, 5, 10}),
    fixtures::ByCaseName());

TEST(OpeningCall, CallsZeroOnceAndStopsWhenCancelled) {
    Recorder recorder;
    PlexiProgress progress = makeRecord(recorder, 30, 7);
    PlexiProgress* used = nullptr;
    // Unlike a prepared slice, base 30 and span 7 are replaced by 0 and 100, and the callback is
    // called once with 0.
    EXPECT_TRUE(plexi::AcceptWithOpeningCall(&progress, &used));
    EXPECT_EQ(used, &progress);
    EXPECT_EQ(progress.base, 0);
    EXPECT_EQ(progress.span, 100u);
    EXPECT_EQ(recorder.values, std::vector<int32_t>{0});

    recorder.values.clear();
    recorder.cancelAt = 1;
    // A cancel on the opening call makes the accept fail.
    EXPECT_FALSE(plexi::AcceptWithOpeningCall(&progress, &used));

    recorder.values.clear();
    progress.enabled = 0;
    // A disabled record and a null record are both accepted without a call, leaving `used` null.
    EXPECT_TRUE(plexi::AcceptWithOpeningCall(&progress, &used));
    EXPECT_EQ(used, nullptr);
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_TRUE(plexi::AcceptWithOpeningCall(nullptr, &used));
    EXPECT_EQ(used, nullptr);
}

TEST(TiffProgress, ValuesFollowTheStripEndsOneCallPerRow) {
    struct Case {
        const char* name;
        uint32_t height, rowsPerStrip;
        std::vector<int32_t> expected;
        bool rgb;
    };
    const Case cases[] = {
        // One strip: the same value after every row.
        {"single_strip.tif", 50, 0, std::vector<int32_t>(50, 100 * 51 / 50), false},
        {"multi_strip.tif", 10, 4, {50, 50, 50, 50, 90, 90, 90, 90, 110, 110}, false},
        {"multi_strip_rgb.tif", 10, 4, {50, 50, 50, 50, 90, 90, 90, 90, 110, 110}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = stripedPage(c.height, c.rowsPerStrip, c.name, 8, c.rgb);
        Recorder recorder;
        PlexiProgress progress = makeRecord(recorder);
        qb::GlobalHandle dib(Plexi_LoadDIB(path.c_str(), 0, &progress));
        ASSERT_TRUE(dib);
        EXPECT_EQ(recorder.values, c.expected);
    }
}

TEST(TiffProgress, PreparedSliceStartsAtItsBase) {
    std::string path = stripedPage(10, 5, "slice.tif");
    Recorder recorder;
    PlexiProgress progress = makeRecord(recorder, 40, 100);
    qb::GlobalHandle dib(Plexi_LoadDIB(path.c_str(), 0, &progress));
    ASSERT_TRUE(dib);
    ASSERT_FALSE(recorder.values.empty());
    // With base 40 and span 100, 10 rows in strips of 5 give 40 + 100 × 6 / 10 = 100 first and 40
    // + 100 × 11 / 10 = 150 last.
    EXPECT_EQ(recorder.values.front(), 40 + 60);
    EXPECT_EQ(recorder.values.back(), 40 + 110);
    // The prepared slice is left unchanged by the load.
    EXPECT_EQ(progress.base, 40);
    EXPECT_EQ(progress.span, 100u);
}

TEST(TiffProgress, IgnoredRecordsAreNeitherCalledNorWritten) {
    std::string path = stripedPage(10, 5, "ignored.tif");
    // A short record and a disabled one are both ignored: no calls, and base and span stay 0.
    for (bool shortRecord : {true, false}) {
        Recorder recorder;
        PlexiProgress progress = makeRecord(recorder);
        if (shortRecord)
            progress.size = sizeof(PlexiProgress) - 1;
        else
            progress.enabled = 0;
        qb::GlobalHandle dib(Plexi_LoadDIB(path.c_str(), 0, &progress));
        ASSERT_TRUE(dib);
        EXPECT_TRUE(recorder.values.empty());
        EXPECT_EQ(progress.base, 0);
        EXPECT_EQ(progress.span, 0u);
    }
}

// Cancelling stops at once and returns null; the sanitizer's leak check sees anything kept.
TEST(TiffProgress, CancelReturnsNullAndStopsCalling) {
    struct Case {
        const char* name;
        uint16_t bits; // 8: direct rows, 2: converted through the RGBA reader
        bool rgb;      // 8-bit RGB: decoded in place
    };
    for (Case c : {Case{"cancel_direct.tif", 8, false}, Case{"cancel_converted.tif", 2, false},
                   Case{"cancel_rgb_in_place.tif", 8, true}}) {
        std::string path = stripedPage(16, 4, c.name, c.bits, c.rgb);
        Recorder recorder;
        // Cancels on the second call, so exactly two calls are expected before null on each
        // decoding path.
        recorder.cancelAt = 2;
        PlexiProgress progress = makeRecord(recorder);
        EXPECT_EQ(Plexi_LoadDIB(path.c_str(), 0, &progress), nullptr) << c.name;
        EXPECT_EQ(recorder.values.size(), 2u) << c.name;
    }
}

} // namespace
