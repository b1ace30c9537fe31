// Progress text and cancellation of command 2055 through a real call area in this process: the
// debugger copy of each progress text is recorded, and the cancel marker is written from it
// when the import reaches a chosen point.
#include "command_fixture.h"
#include "import_fixtures.h"

#include "channel/call_channel.h"
#include "imaging/import_progress.h"
#include "platform/file_mapping.h"
#include "platform/runtime_dir.h"
#include "platform/sinks.h"
#include "protocol/call_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace importtest;

namespace {

// "\n%N" as N, "\nFIN" as 100.
int ValueOf(const std::string& text) {
    if (text == "\nFIN")
        return 100;
    return text.rfind("\n%", 0) == 0 ? std::stoi(text.substr(2)) : -1;
}

class ImportProgress : public qbtest::PluginCommands {
protected:
    void SetUp() override {
        PluginCommands::SetUp();
        qb::SetRuntimeDir(dir.file("runtime"));
        ASSERT_TRUE(qb::EnsureRuntimeDir().ok());
        qb::SetDebugOutputSink([this](const std::string& text) {
            values.push_back(ValueOf(text));
            if (onProgress)
                onProgress(values.back());
        });
    }
    void TearDown() override {
        qb::SetDebugOutputSink({});
        qb::SetRuntimeDir("");
    }

    // Sends 2055 through the channel, with text layer languages as the third field when given;
    // the area afterwards.
    std::string Import(const std::string& image, const std::string& languages = "") {
        std::string args = image + '\0' + pdf + '\0';
        if (!languages.empty())
            args += languages + '\0';
        std::string header = "ACROBAT-PLUGIN-CALL:";
        std::size_t total = 0;
        // The size counts the header itself, so find the fixed point.
        for (int i = 0; i < 3; ++i)
            total = (header + std::to_string(total) + ":2055").size() + 1 + args.size();
        std::string request = header + std::to_string(total) + ":2055" + '\0' + args;
        std::string error;
        qb::FileMapping mapping = qb::FileMapping::Create(qbprotocol::kCallAreaName, 4096, &error);
        EXPECT_TRUE(mapping) << error;
        view = mapping.Map(&error);
        EXPECT_TRUE(view) << error;
        std::memcpy(view.data(), request.data(), request.size());
        EXPECT_EQ(qbsupport::CarryOutRequest(lock, &qbsupport::DispatchCommand), 1);
        std::string area(reinterpret_cast<const char*>(view.data()), 64);
        view = qb::MappedView();
        return area;
    }

    std::string pdf = dir.file("out.pdf");
    std::vector<int> values;
    std::function<void(int)> onProgress;
    qb::MappedView view;
    std::recursive_mutex lock;
};

// Grey pages go through DIBs, as do Group 4 pages in several strips; a one-strip Group 4 page
// is taken over as stored. Progress and cancel are the same for all.
std::vector<std::pair<const char*, Page>> Kinds(uint32_t width, uint32_t height) {
    Page strips = BilevelPage(width, height, 100, false);
    strips.rowsPerStrip = 16;
    return {{"grey", GreyPage(width, height, 100)},
            {"Group 4, one strip", BilevelPage(width, height, 100, true)},
            {"Group 4, strips", strips}};
}

TEST_F(ImportProgress, OnePageRunsThroughItsSteps) {
    for (const auto& [what, page] : Kinds(300, 400)) {
        SCOPED_TRACE(what);
        values.clear();
        std::filesystem::remove(pdf);
        std::string tif = dir.file("one.tif");
        ASSERT_TRUE(WriteTiff(tif, {page}));
        std::string area = Import(tif);
        EXPECT_EQ(area.substr(0, 27), "ACROBAT-PLUGIN-CALL:RET_OK:");
        ASSERT_GE(values.size(), 8u);
        EXPECT_EQ(values.front(), 0);
        // Loading covers 0 to 25, never going back.
        std::size_t tail = values.size() - 7;
        for (std::size_t i = 1; i < tail; ++i) {
            EXPECT_LE(values[i - 1], values[i]);
            EXPECT_LE(values[i], 25);
        }
        EXPECT_EQ(values[tail - 1], 25);
        const std::vector<int> steps(values.begin() + static_cast<std::ptrdiff_t>(tail),
                                     values.end());
        EXPECT_EQ(steps, (std::vector<int>{29, 38, 46, 51, 72, 85, 100}));
        EXPECT_TRUE(std::filesystem::exists(pdf));
    }
}

TEST_F(ImportProgress, CancelDuringPageTwoOfThreeLeavesNoFile) {
    // Page two of three runs from 28 to 56: its load ends at 36, its page is made at 38.
    for (int cancelAt : {36, 38})
        for (const auto& [what, page] : Kinds(200, 300)) {
            SCOPED_TRACE(std::string(what) + ", cancel at " + std::to_string(cancelAt));
            values.clear();
            std::string tif = dir.file("three.tif");
            ASSERT_TRUE(WriteTiff(tif, {page, page, page}));
            onProgress = [this, cancelAt](int value) {
                if (value >= cancelAt && view)
                    std::memcpy(view.data(), qbprotocol::kCancelMarker,
                                qbprotocol::kCancelMarkerLength);
            };
            std::string area = Import(tif);
            EXPECT_EQ(area.substr(0, 27), "ACROBAT-PLUGIN-CALL:RET_NG:");
            EXPECT_FALSE(std::filesystem::exists(pdf));
            ASSERT_FALSE(values.empty());
            // A cancelled load stops there. Once the page is made, the rows stop at their next
            // check and the packing still reports its step.
            EXPECT_EQ(values.back(), cancelAt == 36 ? 36 : 41);
            EXPECT_LT(*std::max_element(values.begin(), values.end()), 56);
        }
}

// With a text layer the values still only climb to the end, and a cancel while the pages are
// read and recognised stops the import with no file.
TEST_F(ImportProgress, RecognitionCountsAndACancelStopsIt) {
    std::string tif = dir.file("text.tif");
    ASSERT_TRUE(WriteTiff(tif, {TextPage(850, 1100, 100), TextPage(850, 1100, 100),
                                BilevelPage(850, 1100, 100, true)}));
    std::string area = Import(tif, "eng");
    EXPECT_EQ(area.substr(0, 27), "ACROBAT-PLUGIN-CALL:RET_OK:");
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 0);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100);

    values.clear();
    std::filesystem::remove(pdf);
    onProgress = [this](int value) {
        if (value >= 5 && view)
            std::memcpy(view.data(), qbprotocol::kCancelMarker, qbprotocol::kCancelMarkerLength);
    };
    area = Import(tif, "eng");
    EXPECT_EQ(area.substr(0, 27), "ACROBAT-PLUGIN-CALL:RET_NG:");
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_LT(*std::max_element(values.begin(), values.end()), 85);
}

TEST(ImportProgressFormula, PagesShareEightyFivePercent) {
    qbsupport::SetImportPageCount(3);
    EXPECT_EQ(qbsupport::PageStepPercent(0, 0), 0);
    EXPECT_EQ(qbsupport::PageStepPercent(1, 0), 28);
    EXPECT_EQ(qbsupport::PageStepPercent(2, 8500), 85);
    qbsupport::SetImportPageCount(1);
    EXPECT_EQ(qbsupport::PageStepPercent(0, 2975), 29);
    // No request is under way here: the callback reports nothing and goes on.
    EXPECT_EQ(qbsupport::ImportLoadProgress(100, 0), 1);
    qbsupport::SetImportPageCount(0);
}

} // namespace
