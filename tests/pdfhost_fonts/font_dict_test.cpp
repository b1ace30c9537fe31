// Font dictionaries written into a real page and read back by independent tools: the text
// extracted must be the text shown, and the glyphs must be drawn.
#include "core/atoms.h"
#include "font_test_support.h"
#include "fonts/pde_font.h"

#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace qbapi;
using namespace qbtest;
using OH = QPDFObjectHandle;

namespace {

// A font and the text to show in it, written in the host code page; WritePdf encodes hostText
// through the font, so the code page must be set before it runs.
struct Line {
    PDEFont font;
    std::string hostText;
};

// Writes the bytes as a PDF hex string with two uppercase digits per byte, so any encoded code
// survives in the content stream: the byte 0xE9 becomes E9, and empty input gives <>.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out + ">";
}

// One A5-ish page showing each line in its font, 30 points apart.
std::string WritePdf(const std::vector<Line>& lines, QPDF& pdf) {
    pdf.emptyPDF();
    OH fonts = OH::newDictionary();
    std::string content;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string key = "/F" + std::to_string(i);
        fonts.replaceKey(key, qbhost::MakeFontDictionary(lines[i].font, pdf));
        content += "BT " + key + " 20 Tf 20 " + std::to_string(300 - 30 * int(i)) + " Td " +
                   Hex(qbhost::EncodeText(lines[i].font, lines[i].hostText)) + " Tj ET\n";
    }
    OH resources = OH::newDictionary();
    resources.replaceKey("/Font", fonts);
    OH page = OH::newDictionary();
    page.replaceKey("/Type", OH::newName("/Page"));
    page.replaceKey("/MediaBox", OH::parse("[0 0 400 330]"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", OH::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    // mkstemp creates a unique file, and its descriptor is closed at once because QPDFWriter opens
    // the file again by name; the caller unlinks the returned path.
    char name[] = "/tmp/qbfontsXXXXXX";
    int fd = mkstemp(name);
    close(fd);
    QPDFWriter writer(pdf, name);
    writer.write();
    return name;
}

// Holds every font a test creates and releases each one in its destructor, so the fonts outlive
// WritePdf and the checks that follow it.
struct Fonts {
    std::vector<PDEFont> fonts;
    ~Fonts() {
        for (PDEFont f : fonts)
            FontTable().fontRelease(f);
    }
    PDEFont add(PDEFont f) {
        fonts.push_back(f);
        return f;
    }
};

PDEFont Standard(Fonts& owned, const char* name) {
    PDEFontAttrs attrs{};
    attrs.name = qbhost::AtomFromString(name);
    return owned.add(FontTable().fontCreate(&attrs, sizeof(attrs), 0, 255, nullptr, nullptr,
                                            kNullAtom, nullptr));
}

TEST(FontDictionaries, StandardAndLatinSystemFontsShowAccentedText) {
    // Sets a UTF-8 host code page for this test, which matches the UTF-8 text below and
    // pdftotext's UTF-8 output.
    HostLocale locale("UTF-8", 1033);
    Fonts owned;
    const std::string text = "Caf\xC3\xA9 \xC3\x85ngstr\xC3\xB6m \xE2\x82\xAC";
    std::vector<Line> lines = {{Standard(owned, "Helvetica"), text},
                               {Standard(owned, "Times-BoldItalic"), text}};
    PDSysFont sans = SysFontByName("LiberationSans");
    // The system font is optional: without it only two lines are written and the /F2 checks are
    // skipped.
    if (sans)
        lines.push_back({owned.add(FontTable().fontCreateFromSysFont(sans, 4)), text});
    QPDF pdf;
    std::string path = WritePdf(lines, pdf);

    OH firstPage = pdf.getAllPages()[0];
    OH helv = firstPage.getKey("/Resources").getKey("/Font").getKey("/F0");
    EXPECT_EQ(helv.getKey("/BaseFont").getName(), "/Helvetica");
    EXPECT_EQ(helv.getKey("/Encoding").getName(), "/WinAnsiEncoding");
    if (sans) {
        OH f = firstPage.getKey("/Resources").getKey("/Font").getKey("/F2");
        EXPECT_EQ(f.getKey("/Subtype").getName(), "/TrueType");
        // The index 'A' - 32 means the widths start at code 32, so 224 entries run up to code 255.
        EXPECT_EQ(f.getKey("/Widths").getArrayNItems(), 224);
        EXPECT_EQ(f.getKey("/Widths").getArrayItem('A' - 32).getIntValue(), 667);
        EXPECT_EQ(f.getKey("/FontDescriptor").getKey("/Flags").getIntValue(), 32);
        EXPECT_FALSE(f.getKey("/FontDescriptor").hasKey("/FontFile2")); // not embedded
    }
    int status = 0;
    std::string extracted = RunCommand("pdftotext -enc UTF-8 '" + path + "' -", &status);
    ASSERT_EQ(status, 0);
    size_t count = 0;
    // Counts each place where the whole text appears; every line must come out of extraction
    // intact, so the count equals the number of lines.
    for (size_t at = extracted.find(text); at != std::string::npos;
         at = extracted.find(text, at + 1))
        ++count;
    EXPECT_EQ(count, lines.size()) << extracted;
    // The shell echoes qpdf's exit status, so a clean check prints exactly 0 and a newline.
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1; echo $?"), "0\n");
    unlink(path.c_str());
}

// Counts dark pixels of a page rendered as a grey PGM.
long InkOf(const std::string& pdfPath) {
    // Without an output name pdftoppm writes the PGM to stdout; at 36 dpi the 400 by 330 point
    // page comes out as 200 by 165 pixels.
    std::string pgm = RunCommand("pdftoppm -gray -r 36 '" + pdfPath + "' 2>/dev/null");
    // Header: P5 W H 255 and one whitespace byte each.
    size_t pos = 0;
    // Skips four fields, each ending in one space or newline, which leaves pos on the first pixel
    // byte; output that ends inside the header answers -1, while empty output skips the loop and
    // counts 0 ink.
    for (int fields = 0; fields < 4 && pos < pgm.size(); ++fields) {
        pos = pgm.find_first_of(" \n", pos);
        if (pos == std::string::npos)
            return -1;
        ++pos;
    }
    long ink = 0;
    for (size_t i = pos; i < pgm.size(); ++i)
        ink += static_cast<unsigned char>(pgm[i]) < 128;
    return ink;
}

TEST(FontDictionaries, JapaneseType0FontsInBothHostCodePages) {
    PDSysFont gothic = SysFontByName("IPAGothic");
    if (gothic == nullptr)
        GTEST_SKIP() << "IPA Gothic is not installed";
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ABC";
    struct {
        const char* codePage;
        std::string hostText;
        const char* cmap;
    } cases[] = {{"UTF-8", utf8, "UniJIS-UTF16-H"},
                 {"CP932", "\x93\xfa\x96\x7b\x8c\xea ABC", "90ms-RKSJ-H"}};
    for (const auto& c : cases) {
        // Scoped to one iteration, so the font is created and the text encoded under this code
        // page, and the next case starts from the restored default.
        HostLocale locale(c.codePage, 1041);
        Fonts owned;
        PDEFont font = owned.add(FontTable().fontCreateFromSysFont(gothic, 4));
        QPDF pdf;
        std::string path = WritePdf({{font, c.hostText}}, pdf);
        OH firstPage = pdf.getAllPages()[0];
        OH f = firstPage.getKey("/Resources").getKey("/Font").getKey("/F0");
        EXPECT_EQ(f.getKey("/Subtype").getName(), "/Type0");
        EXPECT_EQ(f.getKey("/Encoding").getName(), std::string("/") + c.cmap);
        OH cid = f.getKey("/DescendantFonts").getArrayItem(0);
        EXPECT_EQ(cid.getKey("/CIDSystemInfo").getKey("/Ordering").getUTF8Value(), "Japan1");
        EXPECT_EQ(cid.getKey("/BaseFont").getName(), "/IPAGothic");
        std::string extracted = RunCommand("pdftotext -enc UTF-8 '" + path + "' -");
        EXPECT_NE(extracted.find(utf8), std::string::npos) << c.codePage << ": " << extracted;
        // Extraction could succeed with nothing visible, so more than 50 dark pixels is the check
        // that the glyphs were actually drawn.
        EXPECT_GT(InkOf(path), 50) << c.codePage;
        unlink(path.c_str());
    }
}

} // namespace
