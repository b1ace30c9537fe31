// Content bytes to elements and back: types, tags, nesting, and the once-only wrap.
#include "edit/content_parse.h"
#include "edit/content_write.h"

#include <gtest/gtest.h>

namespace {

using namespace qbhost::edit;
using qbapi::PDEType;

// Answers "R" for every resource kind and object, so WriteList can name anything it must refer to
// without a real resource dictionary.
class NoResources : public ResourceNamer {
public:
    std::string nameFor(const char*, QPDFObjectHandle) override { return "R"; }
};

// Builds the string the `types` column is compared with: each element's PDEType number and a
// space, and for a container its tag and nested list in brackets, so "/A BMC /B <<...>> BDC BT ET
// EMC 0 0 m S EMC" gives "7[A:7[B:1 ] 2 ] ".
std::string Types(const ContentList& list) {
    std::string out;
    for (qbapi::ASInt32 i = 0; i < list.elementCount(); ++i) {
        const Element& e = *list.element(i);
        out += std::to_string(static_cast<int>(e.type));
        // Only containers recurse; every other element adds just its number.
        if (auto* c = dynamic_cast<const Container*>(&e))
            out += "[" + c->tagName + ":" + Types(*c->content) + "]";
        out += ' ';
    }
    return out;
}

// Serializes the whole list through WriteList with the "R" namer and returns the bytes.
std::string Write(ContentList& list) {
    NoResources names;
    std::string out;
    WriteList(list, out, names);
    return out;
}

// /Im1 is an image and /Fm1 a form, so `Do` operators are classified by the XObject's subtype; a
// name not found here, like /Missing, comes out as type 4 in the cases below.
QPDFObjectHandle Resources() {
    return QPDFObjectHandle::parse(
        "<< /XObject << /Im1 << /Subtype /Image >> /Fm1 << /Subtype /Form >> >> >>");
}

struct ParseCase {
    const char* content;
    const char* types; // element types (PDEType numbers) with container tags and contents
};

// The cases also fix edge rules: a BMC never closed still becomes a container holding what
// follows, a stray EMC and trailing operands yield no element, a clip with `W n` counts as a path,
// and a stray Q after an inline image adds nothing.
TEST(ContentParse, ElementsByType) {
    // Text 1, path 2, image 3, form 4, inline image 5, shading 6, container 7, marked point 8.
    const ParseCase cases[] = {
        {"BT /F1 12 Tf (a) Tj ET", "1 "},
        {"0 0 m 10 10 l S 1 0 0 RG 5 5 10 10 re f", "2 2 "},
        {"0 0 10 10 re W n", "2 "},
        {"q /Im1 Do Q /Fm1 Do /Missing Do", "3 4 4 "},
        {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI Q", "5 "},
        {"/Sh1 sh /P MP /P <</A 1>> DP", "6 8 8 "},
        {"/A BMC /B <</MCID 0>> BDC BT ET EMC 0 0 m S EMC", "7[A:7[B:1 ] 2 ] "},
        {"/Open BMC 0 0 m l", "7[Open:2 ] "},
        {"EMC % stray end and a comment\n1 0 0", ""},
        {"", ""},
    };
    for (const ParseCase& c : cases) {
        ContentPtr list = ParseContent(c.content, Resources());
        EXPECT_EQ(Types(*list), c.types) << c.content;
    }
}

// Round trip: writing keeps each statement's bytes, and writing what was written gives the same
// bytes again.
TEST(ContentParse, WritesTokensBackUnchangedAndStable) {
    const char* cases[] = {
        "q 1 0 0 1 50 50 cm\n/Im1 Do Q",
        "BI /W 4 /H 1 /BPC 8 /CS /G /F /AHx ID 00ff00ff> EI",
        "/A <</MCID 3 /Alt (x y)>> BDC [ (a) -20 (b) ] TJ EMC",
        "BT /F1 12 Tf 1 0 0 1 72 700 Tm (Hello\\) world) Tj ET",
    };
    for (const char* content : cases) {
        ContentPtr list = ParseContent(content, Resources());
        std::string once = Write(*list);
        // Each statement's bytes are kept as read; only the separators between them change.
        std::string squeezed;
        for (char ch : once)
            squeezed += ch == '\n' ? ' ' : ch;
        std::string expected = content;
        for (char& ch : expected)
            if (ch == '\n')
                ch = ' ';
        // The last character is the separator the writer puts after the final statement, so it is
        // dropped before comparing with the single-spaced input.
        EXPECT_EQ(squeezed.substr(0, squeezed.size() - 1), expected) << content;
        // Parsing the writer's own output and writing it again must be a fixed point, byte for
        // byte.
        ContentPtr again = ParseContent(once, Resources());
        EXPECT_EQ(Write(*again), once) << content;
    }
}

// A null resources handle and a string never closed: no elements come out, but the written bytes
// still carry the unparsed text.
TEST(ContentParse, BadContentStaysAsBytes) {
    ContentPtr list = ParseContent("1 0 0 RG (unterminated", QPDFObjectHandle());
    EXPECT_EQ(list->elementCount(), 0);
    EXPECT_NE(Write(*list).find("(unterminated"), std::string::npos);
}

// A container tagged T holding one filled rectangle at (1, 0), 2 by 3; line width 1 and miter
// limit 10 add no `w` or `M` operator, as NewPathIsSelfContained's expected bytes show.
ElementPtr Stamp() {
    auto path = std::make_shared<NewPath>();
    path->data = {qbapi::kPDERect, qbapi::fixedFromInt(1), 0, qbapi::fixedFromInt(2),
                  qbapi::fixedFromInt(3)};
    path->paintOp = qbapi::kPDEFill;
    path->gstate.fields.lineWidth = qbapi::kFixedOne;
    path->gstate.fields.miterLimit = qbapi::fixedFromInt(10);
    auto container = std::make_shared<Container>();
    container->tagName = "T";
    container->content->insertAfter(qbapi::kPDEAfterLast, path);
    return container;
}

struct WrapCase {
    const char* content;
    const char* before; // what the written stream starts with
    const char* after;  // what stands right before the stamp
};

// PrepareCommit wraps old content in q ... Q when it leaves a q open, pops past its start or
// changes state outside q ... Q; e.g. "q 1 w Q Q 3 w" gets two q's in front (one for the extra Q,
// one for the wrap) and one Q at the end, while an open BMC is closed with EMC before the closing
// Q's.
TEST(ContentWrite, WrapsChangedOrUnbalancedContentOnce) {
    const WrapCase cases[] = {
        {"q 2 0 0 2 0 0 cm", "q\nq\n2 0 0 2 0 0 cm\n", "Q\nQ\n/T BMC"},
        {"1 0 0 rg 0 0 5 5 re f", "q\n1 0 0 rg\n", "f\nQ\n/T BMC"},
        {"q 1 w Q Q 3 w", "q\nq\nq\n1 w\nQ\nQ\n", "3 w\nQ\n/T BMC"},
        {"0 0 5 5 re W n", "q\n0 0 5 5 re W n\n", "Q\n/T BMC"},
        {"BT 1 0 0 rg ET", "q\nBT", "ET\nQ\n/T BMC"},
        {"/A BMC q 2 w", "q\n/A BMC\n", "EMC\nQ\nQ\n/T BMC"},
        // Balanced content that changes nothing outside q ... Q is left as it is.
        {"q 2 w 0 0 m 1 1 l S Q BT (x) Tj ET", "q\n2 w\n", "ET\n/T BMC"},
    };
    for (const WrapCase& c : cases) {
        ContentPtr list = ParseContent(c.content, QPDFObjectHandle());
        list->insertAfter(qbapi::kPDEAfterLast, Stamp());
        // PrepareCommit runs before every write; it decides the wrap from the list as it stands.
        PrepareCommit(*list);
        std::string first = Write(*list);
        // rfind with position 0 only matches at the start, so 0 means the output begins with
        // `before`.
        EXPECT_EQ(first.rfind(c.before, 0), 0u) << c.content << "\n" << first;
        EXPECT_NE(first.find(std::string(c.after)), std::string::npos) << c.content << "\n"
                                                                       << first;

        // Later cycles (remove the stamp, add another) never wrap again.
        for (int round = 0; round < 3; ++round) {
            // The stamp is always the last element, so removing the last one takes it out again.
            list->remove(list->elementCount() - 1);
            list->insertAfter(qbapi::kPDEAfterLast, Stamp());
            PrepareCommit(*list);
            // Equal to the first output: the wrap is added once and not nested deeper on later
            // commits.
            EXPECT_EQ(Write(*list), first) << c.content;
        }
        // Parsed afresh from the written bytes, the content needs no wrap either.
        ContentPtr reread = ParseContent(first, QPDFObjectHandle());
        reread->insertAfter(qbapi::kPDEAfterLast, Stamp());
        PrepareCommit(*reread);
        ContentList alone;
        alone.insertAfter(qbapi::kPDEAfterLast, Stamp());
        // The rewritten content is balanced and restores all it changes, so the only addition is
        // the new stamp's own bytes after the old output.
        EXPECT_EQ(Write(*reread), first + Write(alone)) << c.content;
    }
}

// A stamp placed in front has no old content after it that it could be affected by, so the
// unbalanced q and cm stay unclosed: output starts with the stamp and no extra Q's appear.
TEST(ContentWrite, NothingAddedAfterOldContentMeansNoWrap) {
    ContentPtr list = ParseContent("q 2 0 0 2 0 0 cm 0 0 m 1 1 l S", QPDFObjectHandle());
    list->insertAfter(qbapi::kPDEBeforeFirst, Stamp()); // behind: self-contained, no wrap
    PrepareCommit(*list);
    std::string out = Write(*list);
    EXPECT_EQ(out.rfind("/T BMC\nq\n", 0), 0u) << out;
    EXPECT_EQ(out.find("Q\nQ"), std::string::npos) << out;
}

TEST(ContentWrite, NewPathIsSelfContained) {
    ContentPtr list = std::make_shared<ContentList>();
    list->insertAfter(qbapi::kPDEAfterLast, Stamp());
    EXPECT_EQ(Write(*list), "/T BMC\nq\n0 g\n0 G\n1 0 2 3 re\nf\nQ\nEMC\n");
}

// The cases show ASFixed as 16.16 fixed point: 1 (1/65536) prints "0", 0xFFFF rounds up to "1",
// and 0x8000 added to 7 is "7.5"; names escape space, '/' and '#' as #20, #2F and #23.
TEST(ContentWrite, NumbersAndNames) {
    struct {
        qbapi::ASFixed value;
        const char* text;
    } numbers[] = {
        {0, "0"}, {qbapi::fixedFromInt(100), "100"},        {-qbapi::fixedFromInt(3) / 2, "-1.5"},
        {1, "0"}, {0x8000 + qbapi::fixedFromInt(7), "7.5"}, {0x10000 - 1, "1"}};
    for (const auto& n : numbers) {
        std::string out;
        AppendFixed(out, n.value);
        EXPECT_EQ(out, n.text) << n.value;
    }
    std::string name;
    AppendName(name, "a b/#c");
    EXPECT_EQ(name, "/a#20b#2F#23c");
}

} // namespace
