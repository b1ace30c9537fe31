// Window surfaces: a published surface is drawn into by window handle; damaged or missing
// surfaces are refused instead of written past.
#include "render_support.h"

#include "platform/runtime_dir.h"
#include "platform/window_surface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qbapi;
using namespace qbrender;

// Turns a number into a window handle for the host calls; surfaces are published and opened under
// that handle.
HWND FakeWindow(uint32_t value) {
    return qb::HwndFromValue(value);
}

// Surfaces of these tests live in a runtime dir of their own.
class WindowSurface : public ::testing::Test {
protected:
    // Each test publishes its surfaces into its own temporary runtime dir, and the setting is
    // reset afterwards.
    void SetUp() override { qb::SetRuntimeDir(dir.file("run")); }
    void TearDown() override { qb::SetRuntimeDir(""); }
    TempDir dir;
};

TEST_F(WindowSurface, PublishedSurfaceOpensWithItsSizeAndStartsWhite) {
    qb::WindowSurface mine = qb::WindowSurface::Publish(FakeWindow(700001), 31, 7, nullptr);
    ASSERT_TRUE(mine);
    qb::WindowSurface theirs = qb::WindowSurface::Open(FakeWindow(700001), nullptr);
    ASSERT_TRUE(theirs);
    qb::SurfaceView view = theirs.view();
    EXPECT_EQ(view.width, 31);
    EXPECT_EQ(view.height, 7);
    // 31 pixels × 3 bytes is 93, which is rounded up to a 4-byte multiple, 96.
    EXPECT_EQ(view.stride, 96u);
    EXPECT_EQ(view.bits[0], 0xFF);
    // Both handles map the same pixels, so a write through one is seen through the other.
    view.bits[5] = 0x12; // both views share the pixels
    EXPECT_EQ(mine.view().bits[5], 0x12);
}

TEST_F(WindowSurface, RefusesBadSizesMissingAndDamagedSurfaces) {
    std::string error;
    // Refused: zero width, height 20000, a null window, and opening a window that was never
    // published.
    EXPECT_FALSE(qb::WindowSurface::Publish(FakeWindow(700002), 0, 10, &error));
    EXPECT_FALSE(qb::WindowSurface::Publish(FakeWindow(700002), 10, 20000, &error));
    EXPECT_FALSE(qb::WindowSurface::Publish(nullptr, 10, 10, &error));
    EXPECT_FALSE(qb::WindowSurface::Open(FakeWindow(700003), &error));

    qb::WindowSurface mine = qb::WindowSurface::Publish(FakeWindow(700004), 10, 10, nullptr);
    ASSERT_TRUE(mine);
    // The surface's backing mapping is opened by its name, which is formed from the window value.
    qb::FileMapping raw = qb::FileMapping::Open("surface-700004", nullptr);
    qb::MappedView bytes = raw.Map(nullptr);
    ASSERT_TRUE(bytes);
    int32_t height = 1000; // more rows than the mapping holds
    // This overwrites the height stored at byte 12 of the mapping with 1000 rows, far more than
    // the 10-row mapping holds, so Open must refuse it and report an error.
    std::memcpy(bytes.data() + 12, &height, 4);
    EXPECT_FALSE(qb::WindowSurface::Open(FakeWindow(700004), &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(WindowSurface, HostDrawsIntoTheWindowsSurface) {
    std::string pdf = dir.file("page.pdf");
    WritePdf(pdf, {{"0 0 200 100", "", 0, "0 g 10 10 20 20 re f"}});
    qb::WindowSurface mine = qb::WindowSurface::Publish(FakeWindow(700005), 200, 100, nullptr);
    ASSERT_TRUE(mine);
    // The 0x33 fill sets the surface apart from both ink (0) and white paper (0xFF).
    std::memset(mine.view().bits, 0x33, mine.view().stride * 100);
    const Host& h = HostTables();
    PDDoc doc = Open(pdf);
    PDPage page = h.model.docAcquirePage(doc, 0);
    ASFixedMatrix m{0x10000, 0, 0, -0x10000, 0, 100 * 0x10000};
    h.draw.pageDrawContentsToWindow(page, FakeWindow(700005), nullptr, false, &m, nullptr, nullptr,
                                    nullptr);
    // Device (15, 85) is ink; the bottom row is stored first.
    qb::SurfaceView view = mine.view();
    // User square y 10..30 covers device rows 70..90, so device row 85 is stored at row 14. Device
    // (150, 5) has no ink and must read as white paper.
    EXPECT_EQ(view.bits[(100 - 1 - 85) * view.stride + 15 * 3], 0);
    EXPECT_EQ(view.bits[(100 - 1 - 5) * view.stride + 150 * 3], 0xFF);
    // Window 700006 was never published, so drawing to it raises kBadParameter.
    EXPECT_EQ(guarded([&] {
                  h.draw.pageDrawContentsToWindow(page, FakeWindow(700006), nullptr, false, &m,
                                                  nullptr, nullptr, nullptr);
              }),
              err::kBadParameter);
    h.model.pageRelease(page);
    h.model.docClose(doc);
}

} // namespace
