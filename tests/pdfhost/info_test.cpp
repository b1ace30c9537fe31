/*
 * Tests converting Info text between the host code page and PDF text strings through
 * xlateToPDFText and xlateToHost, and writing and reading entries with docSetInfo and docGetInfo.
 * CodePage sets the host code page for one scope and resets it to empty when it ends. toPdf and
 * toHost call the conversions with a chosen output size and keep only the byte count each returns;
 * toHost also checks that the byte just past that size stays untouched.
 */
#include "fixtures.h"

#include "platform/code_page.h"

#include <gtest/gtest.h>

using namespace qbapi;
using namespace qbtest;

namespace {

struct CodePage {
    explicit CodePage(const char* name) { EXPECT_TRUE(qb::SetHostCodePage(name)); }
    ~CodePage() { qb::SetHostCodePage(""); }
};

// unicode true gives the form starting with the FE FF byte-order mark, as PdfTextForms checks; the
// result is cut to n, the byte count the conversion returns.
std::string toPdf(const std::string& host, bool unicode, int outSize = 512) {
    std::string out(static_cast<std::size_t>(outSize), '\0');
    ASInt32 n = HostTables().model.xlateToPDFText(
        unicode, host.data(), static_cast<ASInt32>(host.size()), &out[0], outSize);
    return out.substr(0, static_cast<std::size_t>(n));
}

std::string toHost(const std::string& pdf, int outSize = 512) {
    // Four 0x7F guard bytes follow outSize; only the first of them is checked.
    std::string out(static_cast<std::size_t>(outSize) + 4, '\x7F');
    ASInt32 n = HostTables().model.xlateToHost(pdf.data(), static_cast<ASInt32>(pdf.size()),
                                               &out[0], outSize);
    EXPECT_EQ(out[static_cast<std::size_t>(outSize)], '\x7F') << "wrote past the buffer";
    return out.substr(0, static_cast<std::size_t>(n));
}

} // namespace

// Each case writes a fresh file, sets its Title from host text, saves in full and reopens it: the
// stored bytes must equal what toPdf produced, and converting them back must give the host text
// again. docIsModified is true after docSetInfo and false after Save, and an absent Subject reads
// as length 0.
TEST(HostInfo, TitlesRoundTripUnderUtf8AndCp932) {
    const struct {
        const char* codePage;
        const char* utf8;
        bool unicode;
    } cases[] = {
        {"UTF-8", "Quarterly report 2026", true},
        {"UTF-8", "Caf\xC3\xA9 M\xC3\xBCller \xC2\xA9", true},
        {"UTF-8", "Caf\xC3\xA9 M\xC3\xBCller \xC2\xA9", false},
        {"UTF-8",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3"
         "\x83\xAB",
         true},
        {"CP932", "Quarterly report 2026", false},
        {"CP932",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3"
         "\x83\xAB",
         true},
        {"CP932",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3"
         "\x83\xAB",
         false},
    };
    TempDir dir;
    const Host& h = HostTables();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.utf8);
        // cp lives inside the loop body, so each case resets the code page when it ends.
        CodePage cp(c.codePage);
        std::string host = *qb::Utf8ToHost(c.utf8);
        std::string path = dir.file("info.pdf");
        MakePdf(path);
        PDDoc doc = Open(path);
        std::string pdfText = toPdf(host, c.unicode);
        h.model.docSetInfo(doc, "Title", pdfText.data(), static_cast<ASInt32>(pdfText.size()));
        EXPECT_TRUE(h.model.docIsModified(doc));
        Save(doc, kSaveFull);
        EXPECT_FALSE(h.model.docIsModified(doc));
        h.model.docClose(doc);

        doc = Open(path);
        char raw[513] = {};
        ASInt32 n = h.model.docGetInfo(doc, "Title", raw, 512);
        EXPECT_EQ(std::string(raw, static_cast<std::size_t>(n)), pdfText);
        EXPECT_EQ(toHost(std::string(raw, static_cast<std::size_t>(n))), host);
        EXPECT_EQ(h.model.docGetInfo(doc, "Subject", raw, 512), 0);
        h.model.docClose(doc);
    }
}

TEST(HostInfo, PdfTextForms) {
    CodePage cp("UTF-8");
    // The unicode form is the 2-byte mark followed by big-endian code units: 8 bytes for three
    // ASCII letters.
    EXPECT_EQ(toPdf("ABC", true), std::string("\xFE\xFF\0A\0B\0C", 8));
    EXPECT_EQ(toPdf("ABC", false), "ABC");
    EXPECT_EQ(toPdf("Caf\xC3\xA9", false), "Caf\xE9"); // PDFDocEncoding
    // Characters outside PDFDocEncoding fall back to UTF-16BE instead of being lost.
    EXPECT_EQ(toPdf("\xE6\x97\xA5", false), std::string("\xFE\xFF\x65\xE5", 4));
    EXPECT_EQ(toHost(std::string("\xFE\xFF\x65\xE5", 4)), "\xE6\x97\xA5");
    EXPECT_EQ(toHost("Caf\xE9"), "Caf\xC3\xA9");
    EXPECT_EQ(toHost(""), "");
}

TEST(HostInfo, ConversionsStayInsideTheirBuffers) {
    // Under CP932 each of the three characters takes 2 host bytes, 6 in all.
    CodePage cp("CP932");
    std::string host =
        *qb::Utf8ToHost("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"); // three 2-byte chars
    // 7 bytes: the BOM and two whole code units; a third would not fit.
    EXPECT_EQ(toPdf(host, true, 7).size(), 6u);
    // The full form, not cut by a small buffer, is the input for the size-limited toHost checks.
    std::string pdf = toPdf(host, true);
    // 4 bytes of host text hold one character and the NUL, not a half character.
    EXPECT_EQ(toHost(pdf, 4), host.substr(0, 2));
    // A 1-byte buffer has room only for the NUL, so nothing is returned.
    EXPECT_EQ(toHost(pdf, 1), "");
    // A surrogate pair is never split.
    CodePage utf8("UTF-8");
    // A 4-byte UTF-8 character needs a surrogate pair: the mark plus two code units, 6 bytes.
    std::string emoji = toPdf("\xF0\x9F\x98\x80", true);
    ASSERT_EQ(emoji.size(), 6u);
    // 5 bytes would hold the mark and one unit but not the pair, so the result is empty rather
    // than half a character.
    EXPECT_EQ(toPdf("\xF0\x9F\x98\x80", true, 5), "");
    // Invalid host bytes become '?' rather than failing the conversion.
    EXPECT_EQ(toHost(toPdf("a\xFF"
                           "b",
                           false)),
              "a?b");
}

// A 600-byte Title: a 512-byte buffer receives 512 bytes while the 513th stays 0, and a null
// buffer of size 0 returns the full length. An entry set to empty reads back as length 0.
TEST(HostInfo, LongEntriesAreReadOnlyUpToTheBuffer) {
    TempDir dir;
    std::string path = dir.file("long.pdf");
    PdfSpec layout = Pages(1);
    layout.title = std::string(600, 'x');
    MakePdf(path, layout);
    const Host& h = HostTables();
    PDDoc doc = Open(path);
    char buffer[513] = {};
    EXPECT_EQ(h.model.docGetInfo(doc, "Title", buffer, 512), 512);
    EXPECT_EQ(buffer[512], '\0');
    EXPECT_EQ(h.model.docGetInfo(doc, "Title", nullptr, 0), 600);
    h.model.docSetInfo(doc, "Keywords", "", 0);
    EXPECT_EQ(h.model.docGetInfo(doc, "Keywords", buffer, 512), 0);
    h.model.docClose(doc);
}
