// The cache's limits from the host owner's settings file: defaults, values, bounds, bad text.
#include "fixtures.h"

#include "model/document_cache.h"
#include "render/page_draw.h"
#include "support/cache_settings.h"
#include "support/host_settings.h"

#include <gtest/gtest.h>

using namespace qbtest;
using qbhost::CacheSettings;

namespace {

// Points the host at a settings file for the test's length.
class SettingsFile {
public:
    // Keeps the previous path so the destructor can put it back for later tests.
    explicit SettingsFile(const std::string& path) : before_(qbhost::HostSettingsPath()) {
        qbhost::SetHostSettingsPath(path);
    }
    ~SettingsFile() { qbhost::SetHostSettingsPath(before_); }

private:
    std::string before_;
};

struct SettingsCase {
    const char* name;
    const char* text; // nullptr: no file
    std::size_t documents, megabytes;
    long idle;
    int rendered;
};

TEST(HostCacheSettings, ReadWithDefaultsAndBounds) {
    TempDir dir;
    std::string path = dir.file("qbhost.ini");
    // The defaults are 8, 192, 60 and 4. Values clamp to 64, 16384, 86400 and 16 even when
    // Megabytes overflows, and up to 0, 0, 1 and 0. Text that is not a whole number, including
    // "12MB" and an empty value, keeps the default.
    const SettingsCase cases[] = {
        {"no file", nullptr, 8, 192, 60, 4},
        {"no section", "[Import]\nTextLayer=eng\n", 8, 192, 60, 4},
        {"all four", "[Cache]\nDocuments=3\nMegabytes=50\nIdleSeconds=300\nRenderedDocuments=2\n",
         3, 50, 300, 2},
        {"off", "[Cache]\nDocuments=0\nMegabytes=0\nRenderedDocuments=0\n", 0, 0, 60, 0},
        {"over the bounds",
         "[Cache]\nDocuments=1000\nMegabytes=99999999999999999999\nIdleSeconds=999999\n"
         "RenderedDocuments=100\n",
         64, 16384, 86400, 16},
        {"under the bounds", "[Cache]\nDocuments=-5\nIdleSeconds=0\nRenderedDocuments=-1\n", 0, 192,
         1, 0},
        {"not numbers", "[Cache]\nDocuments=many\nMegabytes=12MB\nIdleSeconds=\n", 8, 192, 60, 4},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file so "no file" really has none; the result is ignored when
        // nothing is there.
        std::remove(path.c_str());
        if (c.text)
            WriteFile(path, c.text);
        // Made inside the loop, so each case's path is restored when the iteration ends.
        SettingsFile settings(path);
        CacheSettings read = qbhost::ReadCacheSettings();
        EXPECT_EQ(read.documents, c.documents);
        EXPECT_EQ(read.megabytes, c.megabytes);
        EXPECT_EQ(read.idle.count(), c.idle);
        EXPECT_EQ(read.renderedDocuments, c.rendered);
    }
}

// The host's cache takes them on.
TEST(HostCacheSettings, AppliedToTheDocumentCache) {
    TempDir dir;
    std::string path = dir.file("qbhost.ini");
    WriteFile(path, "[Cache]\nDocuments=3\nMegabytes=50\nIdleSeconds=300\n");
    SettingsFile settings(path);
    qbhost::ApplyCacheSettings();
    qbhost::DocumentCacheLimits limits = qbhost::Documents().limits();
    // Puts default-constructed limits back on the shared cache before checking, so later tests do
    // not inherit these.
    qbhost::Documents().setLimits(qbhost::DocumentCacheLimits{});
    EXPECT_EQ(limits.maxDocuments, 3u);
    // 50 << 20 = 52,428,800 bytes.
    EXPECT_EQ(limits.maxBytes, std::size_t(50) << 20);
    EXPECT_EQ(limits.idle.count(), 300);
}

} // namespace
