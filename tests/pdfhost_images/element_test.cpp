// Image elements through the host's tables, as a plug-in makes them: a page of a new document
// gets one image drawn with a matrix, and the saved file shows it there.
#include "image_fixtures.h"

#include "core/tables.h"
#include "pdfhost/api/plugin_api.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

namespace {

using namespace qbapi;

template <class T> const T& Table() {
    static const T* table = [] {
        qbhost::RegisterHostTables();
        return static_cast<const T*>(qbhost::LookupTable(T::kName, T::kVersion));
    }();
    return *table;
}
ASAtom Atom(const char* text) {
    qbhost::RegisterHostTables();
    return qbhost::CoreTableInstance().atomFromString(text);
}
template <class F> ErrorCode CodeOf(F&& f) {
    return guarded(std::forward<F>(f));
}

class ImageElement : public ::testing::Test {
protected:
    void SetUp() override {
        doc = Table<PDModelTable>().docCreate();
        cos = Table<PDModelTable>().docGetCosDoc(doc);
        page = Table<PDModelTable>().docCreatePage(doc, kBeforeFirstPage,
                                                   {0, fixedFromInt(100), fixedFromInt(200), 0});
    }
    void TearDown() override {
        Table<PDModelTable>().pageRelease(page);
        Table<PDModelTable>().docClose(doc);
    }
    // A 16 x 8 bilevel image with Group 4 parameters, or an error code.
    PDEImage MakeImage(const ASFixedMatrix& matrix, const PDEImageAttrs& attrs, ErrorCode* code) {
        const CosTable& c = Table<CosTable>();
        CosObj params = c.newDict(cos, false, 2);
        c.dictPut(params, Atom("K"), c.newInteger(cos, false, -1));
        c.dictPut(params, Atom("Columns"), c.newInteger(cos, false, 16));
        PDEFilterArray filters{1, {{params, params, Atom("CCITTFaxDecode")}}};
        PDEColorSpace grey =
            Table<PDFEditWriteTable>().colorSpaceCreateFromName(Atom("DeviceGray"));
        PDEImage image = nullptr;
        *code = CodeOf([&] {
            image = Table<PDFEditWriteTable>().imageCreate(
                cos, &attrs, sizeof attrs, &matrix, 0, grey, nullptr, &filters, nullptr,
                reinterpret_cast<const unsigned char*>(rows.data()), 0);
        });
        Table<PDFEditWriteTable>().release(grey);
        return image;
    }
    // Adds image to the page, saves the document and answers the page's one image XObject and
    // its resource name, read back with qpdf.
    std::pair<QPDFObjectHandle, std::string> PlaceAndSave(PDEImage image, QPDF& q) {
        const PagePDEContentTable& pages = Table<PagePDEContentTable>();
        PDEContent content = pages.acquirePageContent(page, nullptr);
        Table<PDFEditWriteTable>().contentAddElem(content, kPDEAfterLast, image);
        pages.setPageContent(page, nullptr);
        pages.releasePageContent(page, nullptr);
        std::string path = dir.file("element.pdf");
        ASPathName target = Table<AcroSupportTable>().pathFromPlatformPath(nullptr, path.c_str());
        Table<PDModelTable>().docSave(doc, kSaveFull, target, nullptr);
        Table<AcroSupportTable>().pathRelease(nullptr, target);
        q.processFile(path.c_str());
        QPDFObjectHandle first = q.getAllPages().at(0);
        QPDFObjectHandle xobjects = first.getKey("/Resources").getKey("/XObject");
        if (!xobjects.isDictionary() || xobjects.getKeys().size() != 1)
            return {QPDFObjectHandle::newNull(), ""};
        std::string name = *xobjects.getKeys().begin();
        return {xobjects.getKey(name), name};
    }
    static PDEImageAttrs Attrs(ASInt32 width = 16, ASInt32 height = 8) {
        PDEImageAttrs a{};
        a.flags = kPDEImageExternal;
        a.width = width;
        a.height = height;
        a.bitsPerComponent = 1;
        a.intent = kNullAtom;
        return a;
    }

    qbtest::ScratchDir dir;
    std::string rows = qbtest::BilevelPattern(16, 8);
    PDDoc doc = nullptr;
    CosDoc cos = nullptr;
    PDPage page = nullptr;
};

TEST_F(ImageElement, DrawnSelfContainedWithItsMatrixAndNamedInThePageResources) {
    ErrorCode code = 0;
    const ASFixedMatrix matrix = {fixedFromInt(160),
                                  0,
                                  0,
                                  fixedFromInt(80),
                                  fixedFromInt(20),
                                  fixedFromInt(10) + kFixedOne / 2};
    PDEImage image = MakeImage(matrix, Attrs(), &code);
    ASSERT_EQ(code, kErrNone);
    EXPECT_EQ(Table<PDFEditReadTable>().objectGetType(image), PDEType::Image);
    QPDF q;
    auto [xobject, name] = PlaceAndSave(image, q);
    Table<PDFEditWriteTable>().release(image);
    ASSERT_TRUE(xobject.isStream());
    EXPECT_EQ(xobject.getDict().getKey("/Filter").getName(), "/CCITTFaxDecode");
    EXPECT_EQ(xobject.getDict().getKey("/Width").getIntValue(), 16);
    QPDFObjectHandle saved = q.getAllPages().at(0);
    auto data = saved.getKey("/Contents").getStreamData();
    std::string stream(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_EQ(stream, "q\n160 0 0 80 20 10.5 cm\n" + name + " Do\nQ\n");
    // The element drew the bits the rows held.
    qbtest::Raster r = qbtest::RenderWithMutool(dir.file("element.pdf"), false, dir);
    ASSERT_EQ(r.width, 200u);
    ASSERT_EQ(r.height, 100u);
    // Each sample is a 10-point square from (20, 90.5) down; compare their centres.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            bool white = (static_cast<uint8_t>(rows[y * 2 + x / 8]) >> (7 - x % 8)) & 1;
            EXPECT_EQ(r.pixels[(15 + 10 * y) * 200 + 25 + 10 * x], white ? 255 : 0)
                << x << "," << y;
        }
}

TEST_F(ImageElement, RequestsThatCannotBeImagesRaise) {
    ErrorCode code = 0;
    const ASFixedMatrix identity = {kFixedOne, 0, 0, kFixedOne, 0, 0};
    PDEImageAttrs notExternal = Attrs();
    notExternal.flags = 0;
    EXPECT_EQ(MakeImage(identity, notExternal, &code), nullptr);
    EXPECT_EQ(code, err::kBadParameter);
    EXPECT_EQ(MakeImage(identity, Attrs(0, 8), &code), nullptr);
    EXPECT_EQ(code, err::kBadParameter);
    // Group 4 parameters that say 16 columns for an image of 24.
    EXPECT_EQ(MakeImage(identity, Attrs(24, 8), &code), nullptr);
    EXPECT_EQ(code, err::kBadParameter);

    PDEImageAttrs attrs = Attrs();
    EXPECT_EQ(CodeOf([&] {
                  Table<PDFEditWriteTable>().imageCreate(cos, &attrs, sizeof attrs - 1, &identity,
                                                         0, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, 0);
              }),
              err::kBadParameter);
}

// Encoded data from a memory block, or from a read stream as the plug-in hands it in, are stored
// as they come. A stream that holds less than the length given is refused.
TEST_F(ImageElement, EncodedDataIsStoredAsItComes) {
    const std::string jpeg = "\xFF\xD8 not decoded here \xFF\xD9";
    const auto length = static_cast<ASInt32>(jpeg.size());
    PDEImageAttrs attrs = Attrs(2, 2);
    attrs.bitsPerComponent = 8;
    PDEFilterArray filters{1, {{nullptr, nullptr, Atom("DCTDecode")}}};
    PDEColorSpace rgb = Table<PDFEditWriteTable>().colorSpaceCreateFromName(Atom("DeviceRGB"));
    const ASFixedMatrix identity = {kFixedOne, 0, 0, kFixedOne, 0, 0};
    const AcroSupportTable& support = Table<AcroSupportTable>();
    // The stream holds `held` bytes of the data; a null stream hands in the memory block. A
    // refused stream is left unread: `unread` gets what it still holds.
    auto create = [&](bool viaStream, ASInt32 held, PDEImage* image, ASInt32* unread = nullptr) {
        ASStm stream = viaStream ? support.memoryReadStreamOpen(jpeg.data(), held) : nullptr;
        ErrorCode code = CodeOf([&] {
            *image = Table<PDFEditWriteTable>().imageCreate(
                cos, &attrs, sizeof attrs, &identity, kPDEImageEncodedData, rgb, nullptr, &filters,
                stream, viaStream ? nullptr : reinterpret_cast<const unsigned char*>(jpeg.data()),
                length);
        });
        if (stream && unread) {
            char rest[64];
            *unread = support.streamRead(rest, sizeof rest, stream);
        }
        if (stream)
            support.streamClose(stream);
        return code;
    };
    for (ASInt32 held : {length - 1, 0}) {
        PDEImage refused = nullptr;
        ASInt32 unread = -1;
        EXPECT_EQ(create(true, held, &refused, &unread), err::kBadParameter)
            << held << " bytes held";
        EXPECT_EQ(refused, nullptr);
        EXPECT_EQ(unread, held) << "refused before reading";
    }

    for (bool viaStream : {false, true}) {
        SCOPED_TRACE(viaStream ? "stream" : "memory block");
        // One image per page, so each goes on a page of its own document.
        if (viaStream) {
            TearDown();
            SetUp();
        }
        PDEImage image = nullptr;
        ASSERT_EQ(create(viaStream, length, &image), 0);
        ASSERT_NE(image, nullptr);
        QPDF q;
        QPDFObjectHandle xobject = PlaceAndSave(image, q).first;
        Table<PDFEditWriteTable>().release(image);
        ASSERT_TRUE(xobject.isStream());
        auto raw = xobject.getRawStreamData();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                  jpeg);
        EXPECT_EQ(xobject.getDict().getKey("/Filter").getName(), "/DCTDecode");
    }
    Table<PDFEditWriteTable>().release(rgb);
}

} // namespace
