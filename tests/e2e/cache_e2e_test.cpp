// The host keeps documents open between calls: a call always answers for the file as it is on
// disk now, whether it was replaced, deleted or written by the host itself.
#include "host_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using qbe2e::HostSession;
using qbkit::ReadFile;
using qbkit::WriteFile;

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    return text;
}

// A one-page PDF with this content (uncompressed) and media box, byte for byte predictable.
std::string OnePagePdf(const std::string& content, const std::string& box) {
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string pdf = "%PDF-1.4\n", xref = "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t i = 0; i < 4; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t at = pdf.size();
    return pdf + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) +
           "\n%%EOF\n";
}

class E2eCache : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.problem(), ""); }
    // 1003's answer, as qbcall prints it.
    std::string Pages(const std::string& path) { return host.Call({"1003", path}).out; }
    // The thumbnail of a page as a BMP file's bytes; empty when the call failed.
    std::string Thumbnail(const std::string& path, int page) {
        std::string out = host.file("thumb.bmp");
        std::remove(out.c_str());
        qbkit::ProcessResult r =
            host.Call({"thumbnail", path, std::to_string(page), "120", "120", out});
        return r.status == 0 ? ReadFile(out) : std::string();
    }
    // Puts bytes at doc with the size and modification time the file had: only the inode (when
    // renamed) or the change time tells the two apart.
    void Replace(const std::string& bytes, bool inPlace) {
        struct stat before {};
        ASSERT_EQ(::stat(doc.c_str(), &before), 0);
        ASSERT_EQ(static_cast<off_t>(bytes.size()), before.st_size);
        if (inPlace) {
            WriteFile(doc, bytes);
        } else {
            WriteFile(host.file("new.pdf"), bytes);
            ASSERT_EQ(std::rename(host.file("new.pdf").c_str(), doc.c_str()), 0);
        }
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, doc.c_str(), times, 0), 0);
    }
    HostSession host;
    std::string doc = host.file("doc.pdf");
};

} // namespace

TEST_F(E2eCache, FileReplacedWithSameSizeWithinOneSecondIsReadAnew) {
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced by rename");
        // Same size, same page count: a landscape page with a black band for a short line.
        std::string original = OnePagePdf("0 0 m 10 10 l S", "612 792");
        std::string turned = OnePagePdf("0 0 700 70 re f", "792 612");
        ASSERT_EQ(turned.size(), original.size());
        WriteFile(doc, original);
        ASSERT_NE(Pages(doc).find("pages: 1"), std::string::npos) << Pages(doc);
        std::string before = Thumbnail(doc, 1);
        ASSERT_FALSE(before.empty());
        Replace(turned, inPlace);
        WriteFile(host.file("fresh.pdf"), turned); // never read before: what the answer must be
        std::string after = Thumbnail(doc, 1);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, Thumbnail(host.file("fresh.pdf"), 1));

        // Same size, one page more and one page fewer.
        qbkit::MakePdf(doc, 3);
        ASSERT_NE(Pages(doc).find("pages: 3"), std::string::npos) << Pages(doc);
        ASSERT_FALSE(Thumbnail(doc, 3).empty());
        qbkit::MakePdf(host.file("two.pdf"), 2);
        std::string two = ReadFile(host.file("two.pdf"));
        ASSERT_LT(two.size(), ReadFile(doc).size());
        two.resize(ReadFile(doc).size(), '\n');
        Replace(two, inPlace);
        EXPECT_NE(Pages(doc).find("pages: 2"), std::string::npos) << Pages(doc);
        EXPECT_TRUE(Thumbnail(doc, 3).empty()) << "page 3 is gone";
    }
}

TEST_F(E2eCache, DeletedFileGivesTheOpenError) {
    qbkit::MakePdf(doc, 3);
    ASSERT_FALSE(Thumbnail(doc, 1).empty());
    ASSERT_EQ(std::remove(doc.c_str()), 0);
    qbkit::ProcessResult deleted = host.Call({"2080", doc});
    qbkit::ProcessResult never = host.Call({"2080", host.file("never.pdf")});
    EXPECT_EQ(deleted.status, 1);
    EXPECT_EQ(deleted.status, never.status);
    EXPECT_EQ(Replaced(deleted.err, doc, "FILE"),
              Replaced(never.err, host.file("never.pdf"), "FILE"));
    EXPECT_TRUE(Thumbnail(doc, 1).empty());
}

// The host's own writes: the next call sees the file as written, also a page drawn from it.
TEST_F(E2eCache, WrittenFileIsReadAsWritten) {
    qbkit::MakePdf(doc, 3);
    ASSERT_NE(Pages(doc).find("pages: 3"), std::string::npos);
    ASSERT_TRUE(Thumbnail(doc, 4).empty());
    ASSERT_EQ(host.Call({"merge", doc, "blank:300x200"}).status, 0);
    EXPECT_NE(Pages(doc).find("pages: 4"), std::string::npos) << Pages(doc);
    std::string added = Thumbnail(doc, 4);
    EXPECT_FALSE(added.empty());
    EXPECT_NE(added, Thumbnail(doc, 1)) << "the new page is landscape";

    ASSERT_EQ(host.Call({"mask", doc, "1", "-1", "5:100,700,500,100"}).status, 0);
    WriteFile(host.file("fresh.pdf"), ReadFile(doc));
    EXPECT_EQ(Thumbnail(doc, 1), Thumbnail(host.file("fresh.pdf"), 1));
}
