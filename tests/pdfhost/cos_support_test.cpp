/*
 * Exercises the host's Cos and support tables end to end. A dictionary of integer, fixed, name,
 * boolean, array and stream values is built in a new document, read back through the same table,
 * saved and reread with QPDF to confirm what was written. A second test drives path, memory
 * stream, fixed-point and matrix helpers directly. Raised errors are checked by comparing CodeOf's
 * result with err codes.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

using namespace qbapi;
using namespace qbtest;

TEST(HostCos, BuildObjectsPutThemAndSave) {
    const Host& h = HostTables();
    const CosTable& cos = h.cos;
    const CoreTable& core = h.core;
    TempDir dir;
    PDDoc doc = h.model.docCreate();
    CosDoc cd = h.model.docGetCosDoc(doc);
    // Only this dictionary is made indirect (true), as objIsIndirect checks; the values inside are
    // direct.
    CosObj dict = cos.newDict(cd, true, 4);
    cos.dictPut(dict, core.atomFromString("Count"), cos.newInteger(cd, false, 42));
    cos.dictPut(dict, core.atomFromString("Scale"), cos.newFixed(cd, false, kFixedOne * 3 / 2));
    cos.dictPut(dict, core.atomFromString("Kind"),
                cos.newName(cd, false, core.atomFromString("Stamp")));
    cos.dictPut(dict, core.atomFromString("On"), cos.newBoolean(cd, false, true));
    CosObj array = cos.newArray(cd, false, 2);
    // Putting at index 2 of an empty array pads 0 and 1 with nulls. The insert below then shifts
    // everything, giving [7, null, null, "a\0b"], length 4.
    cos.arrayPut(array, 2, cos.newString(cd, false, "a\0b", 3)); // gap filled with nulls
    cos.arrayInsert(array, 0, cos.newInteger(cd, false, 7));
    cos.dictPut(dict, core.atomFromString("List"), array);
    const char data[] = "0123456789";
    ASStm stm = h.support.memoryReadStreamOpen(data, 10);
    // Asks for 6 of the stream's 10 bytes; the saved data shows only "012345" was taken.
    CosObj stream = cos.newStream(cd, stm, 6, nullptr);
    h.support.streamClose(stm);
    cos.dictPut(dict, core.atomFromString("Data"), stream);
    // Hanging the dictionary from the root makes it reachable, so the saved file holds it as
    // /QBTest.
    cos.dictPut(cos.docGetRoot(cd), core.atomFromString("QBTest"), dict);

    EXPECT_EQ(cos.objGetType(dict), CosType::Dict);
    EXPECT_TRUE(cos.objIsIndirect(dict));
    EXPECT_EQ(cos.integerValue(cos.dictGet(dict, core.atomFromString("Count"))), 42);
    EXPECT_EQ(cos.fixedValue(cos.dictGet(dict, core.atomFromString("Scale"))), kFixedOne * 3 / 2);
    EXPECT_STREQ(core.atomGetString(cos.nameValue(cos.dictGet(dict, core.atomFromString("Kind")))),
                 "Stamp");
    EXPECT_EQ(cos.arrayLength(array), 4);
    EXPECT_EQ(cos.objGetType(cos.arrayGet(array, 1)), CosType::Null);
    char text[8] = {};
    // The answer counts the embedded zero byte: 3, not the C-string length 1.
    EXPECT_EQ(cos.stringValue(cos.arrayGet(array, 3), text, 8), 3);
    EXPECT_EQ(std::string(text, 3), std::string("a\0b", 3));
    EXPECT_EQ(cos.streamLength(stream), 6);
    EXPECT_EQ(cos.dictGet(dict, core.atomFromString("Missing")), nullptr);
    EXPECT_FALSE(cos.dictKnown(dict, core.atomFromString("Missing")));
    // integerValue on an array raises kCosBadType; removing index 9 of a 4-element array raises
    // kCosBadIndex.
    EXPECT_EQ(CodeOf([&] { cos.integerValue(array); }), err::kCosBadType);
    EXPECT_EQ(CodeOf([&] { cos.arrayRemove(array, 9); }), err::kCosBadIndex);
    cos.dictRemove(dict, core.atomFromString("On"));
    EXPECT_FALSE(cos.dictKnown(dict, core.atomFromString("On")));

    PDPage page =
        h.model.docCreatePage(doc, kBeforeFirstPage, {0, fixedFromInt(100), fixedFromInt(100), 0});
    h.model.pageRelease(page);
    std::string out = dir.file("cos.pdf");
    Save(doc, kSaveFull, out.c_str());
    h.model.docClose(doc);

    QPDF pdf;
    pdf.processFile(out.c_str());
    QPDFObjectHandle saved = pdf.getRoot().getKey("/QBTest");
    EXPECT_EQ(saved.getKey("/Count").getIntValue(), 42);
    // The string comes back as hex: 61, 00, 62 are the bytes of "a\0b".
    EXPECT_EQ(saved.getKey("/List").unparse(), "[ 7 null null <610062> ]");
    auto bytes = saved.getKey("/Data").getStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()),
              "012345");
}

TEST(HostSupport, PathsStreamsAndFixedMath) {
    const AcroSupportTable& s = HostTables().support;
    ASPathName path = s.pathFromPlatformPath(nullptr, "/tmp/some file.pdf");
    char shortBuffer[6];
    // A 6-byte buffer takes 5 characters plus the terminator, and the call answers 5. With no
    // buffer it answers the full length, 18.
    EXPECT_EQ(s.pathDisplayString(nullptr, path, shortBuffer, sizeof shortBuffer), 5);
    EXPECT_STREQ(shortBuffer, "/tmp/");
    EXPECT_EQ(s.pathDisplayString(nullptr, path, nullptr, 0), 18);
    s.pathRelease(nullptr, path);
    EXPECT_EQ(CodeOf([&] { s.pathFromPlatformPath(nullptr, nullptr); }), err::kBadParameter);

    ASStm stm = s.memoryReadStreamOpen("abcdef", 6);
    char chunk[4];
    // A 6-byte stream read in 4s gives 4, then the remaining 2, then 0 at its end.
    EXPECT_EQ(s.streamRead(chunk, 4, stm), 4);
    EXPECT_EQ(s.streamRead(chunk, 4, stm), 2);
    EXPECT_EQ(s.streamRead(chunk, 4, stm), 0);
    s.streamClose(stm);

    EXPECT_EQ(s.fixedMul(fixedFromInt(3), kFixedOne / 2), kFixedOne * 3 / 2);
    EXPECT_EQ(s.fixedDiv(fixedFromInt(1), fixedFromInt(4)), kFixedOne / 4);
    // Division by zero saturates to 0x7FFFFFFF, the largest positive fixed, as does 30000 × 30000,
    // whose product exceeds the integer range of 16.16.
    EXPECT_EQ(s.fixedDiv(fixedFromInt(1), 0), 0x7FFFFFFF);
    EXPECT_EQ(s.fixedMul(fixedFromInt(30000), fixedFromInt(30000)), 0x7FFFFFFF);
    EXPECT_EQ(s.floatToFixed(-2.5), -(kFixedOne * 5 / 2));
    EXPECT_DOUBLE_EQ(s.fixedToFloat(kFixedOne / 4), 0.25);
    // A quarter turn then a shift: (10, 0) -> (0, 10) -> (100, 10).
    ASFixedMatrix rotate{0, kFixedOne, -kFixedOne, 0, 0, 0};
    ASFixedMatrix shift{kFixedOne, 0, 0, kFixedOne, fixedFromInt(100), 0};
    ASFixedMatrix both{};
    s.fixedMatrixConcat(&both, &rotate, &shift);
    ASFixedPoint p{fixedFromInt(10), 0}, q{};
    s.fixedMatrixTransform(&q, &both, &p);
    EXPECT_EQ(q.h, fixedFromInt(100));
    EXPECT_EQ(q.v, fixedFromInt(10));
    // The rotation sends (x, y) to (−y, x), so the corners land at x −20..0 and y 0..10; the
    // result comes back ordered with left below right and top above bottom.
    ASFixedRect r{0, fixedFromInt(20), fixedFromInt(10), 0}, t{};
    s.fixedMatrixTransformRect(&t, &rotate, &r);
    EXPECT_EQ(t.left, fixedFromInt(-20));
    EXPECT_EQ(t.top, fixedFromInt(10));
    EXPECT_EQ(t.right, 0);
    EXPECT_EQ(t.bottom, 0);
}
