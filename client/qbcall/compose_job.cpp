/*
 * Turns a JSON job into the flat list of text fields the composite command reads. ComposeFields
 * parses the job and hands each section, as a JobObject, to a Put function that checks its keys
 * and writes its fields by number into a Fields table preset to "0". The mask section then appends
 * five fields per box after field 90. Sections that are absent still write their defaults, with
 * their enable field left at "0". A JobError thrown while composing becomes ComposeFields' false
 * result and its message.
 */
#include "compose_job.h"

#include "job_reader.h"
#include "options.h"
#include "verb_values.h"

#include <nlohmann/json.hpp>

namespace qbcall {
namespace {

constexpr long kBigNumber = 1000000000; // page numbers stay far from overflowing in the plug-in
// Bound for each mask box edge, in whole points either side of zero.
constexpr long kMaxPoints = 1000000;

// The job's 90 fields by their numbers, from 1; the masks follow them.
class Fields {
public:
    // Numbers count from 1, so field 1 is element 0; at() refuses numbers outside the table and
    // throws rather than growing it.
    std::string& operator[](int number) { return fields_.at(std::size_t(number - 1)); }
    // Writes the values to consecutive fields starting at first; e.g. Put(48, {a, b, c}) fills
    // fields 48, 49 and 50.
    void Put(int first, std::initializer_list<std::string> values) {
        for (const std::string& value : values)
            (*this)[first++] = value;
    }
    // Only the masks use this: each call adds a field after the current last one, so it lands
    // after field 90.
    void Append(const std::string& value) { fields_.push_back(value); }
    // Moves the table out, so call it once, after every field is written.
    std::vector<std::string> Take() { return std::move(fields_); }

private:
    // Fields never set go out as "0", which is how disabled steps and untouched fields such as 28
    // read.
    std::vector<std::string> fields_ = std::vector<std::string>(90, "0");
};

std::string Text(long value) {
    return std::to_string(value);
}

std::string Bit(bool value) {
    return value ? "1" : "0";
}

// An absent key returns otherwise without conversion; a present one is converted to the host's
// code page, and a failed conversion is reported against the key.
std::string HostTextOf(const JobObject& o, const char* key, const std::string& otherwise) {
    std::string host;
    if (!o.Has(key))
        return otherwise;
    if (!HostText(o.Text(key, ""), &host))
        o.Fail(key, "has characters the host's code page cannot hold");
    return host;
}

// A 16.16 field of a number people write.
std::string Fixed(const JobObject& o, const char* key, double otherwise, double low,
                  const char* unit) {
    std::string field;
    FixedField(o.Number(key, otherwise, low, 30000, unit), &field);
    return field;
}

// A 16.16 field of which the command uses only the whole part: fractions are refused, not cut.
std::string WholeFixed(const JobObject& o, const char* key, long otherwise, long low,
                       const char* unit) {
    // The whole value is multiplied by 65536 to give the 16.16 form; e.g. 10 points becomes
    // "655360". The 30000 limit keeps the result within ±1966080000, inside a 32-bit long.
    return Text(o.Whole(key, otherwise, low, 30000, unit) * 65536);
}

std::string Tag(const JobObject& o, const char* otherwise) {
    std::string tag = o.Text("tag", otherwise);
    if (tag.empty())
        o.Fail("tag", "must not be empty: it is how the stamp is removed again");
    return tag;
}

std::string Colour(const JobObject& o, const char* key) {
    long colour = 0;
    if (!ParseColour(o.Word(key, "0"), &colour))
        o.Fail(key, "must be a colour \"0xBBGGRR\" or a whole number up to 16777215");
    return Text(colour);
}

// A step's first page, last page and selection.
struct Pages {
    PageRange range;
    int select = 0;
};

Pages ReadPages(const JobObject& o) {
    Pages p;
    // Each key is parsed only when present, so an absent "pages" keeps PageRange's defaults and an
    // absent "select" keeps 0.
    if (o.Has("pages") && !ParsePageRange(o.Word("pages", ""), &p.range))
        o.Fail("pages", "must be \"FIRST-LAST\", \"FIRST-\" (to the end) or a page, counted "
                        "from 1");
    if (o.Has("select") && !ParseSelection(o.Text("select", ""), &p.select))
        o.Fail("select", "must be \"odd\", \"even\" or \"all\"");
    return p;
}

// The page fields of a step, by their numbers.
void PutPages(Fields& f, const Pages& p, int first, int last, int select) {
    // The selection field is passed on its own because in some steps it does not follow the range:
    // for page numbers it is field 22, after the blank-pages field.
    f[first] = Text(p.range.first);
    f[last] = Text(p.range.last);
    f[select] = Text(p.select);
}

// The seven fields of a page-number style; keys not given keep `otherwise`.
void PutNumberStyle(const JobObject& o, const std::vector<std::string>& otherwise,
                    std::vector<std::string>* style) {
    // Starting from the fallback's position means an "even" object without "position" inherits the
    // odd pages' place.
    int position = std::stoi(otherwise[0]);
    if (o.Has("position") && !ParseNumberPosition(o.Text("position", ""), &position))
        o.Fail("position", "must be top-left, top-centre, top-right, bottom-left, bottom-centre "
                           "or bottom-right");
    // This is only called for keys that are present, so the 0 passed to Fixed is never used; an
    // absent key copies the fallback's field at the same index.
    auto fixed = [&](const char* key, std::size_t at, double low, const char* unit) {
        return o.Has(key) ? Fixed(o, key, 0, low, unit) : otherwise[at];
    };
    *style = {Text(position),
              fixed("horizontalMargin", 1, -30000, "millimetres"),
              fixed("verticalMargin", 2, -30000, "millimetres"),
              fixed("size", 3, 1, "points"),
              HostTextOf(o, "font", otherwise[4]),
              HostTextOf(o, "prefix", otherwise[5]),
              HostTextOf(o, "suffix", otherwise[6])};
}

// Fields 3-22: page numbers; the style keys apply to all pages, "even" changes even ones.
void PutNumbers(const JobObject& o, Fields& f) {
    o.Expect({"start", "pages", "select", "blankPages", "position", "horizontalMargin",
              "verticalMargin", "size", "font", "prefix", "suffix", "even"});
    JobObject evenObject = o.Object("even");
    evenObject.Expect(
        {"position", "horizontalMargin", "verticalMargin", "size", "font", "prefix", "suffix"});
    // Ten in 16.16 form, 655360: the default margins and size.
    const std::string ten = Text(10 * 65536);
    std::vector<std::string> odd, even;
    PutNumberStyle(o, {"8", ten, ten, ten, "Helvetica", "", ""}, &odd);
    // The even style starts from the finished odd style, so "even" overrides only the keys it
    // gives; e.g. {"even": {"position": "top-right"}} keeps the odd margins, size, font and texts.
    PutNumberStyle(evenObject, odd, &even);
    // The enable bit follows the section's presence, so an absent "numbers" still writes its
    // defaults but leaves them switched off.
    f[3] = Bit(o.present());
    f[4] = Text(o.Whole("start", 1, -kBigNumber, kBigNumber, ""));
    PutPages(f, ReadPages(o), 5, 6, 22);
    // The odd style goes to fields 7-13 and the even style to 14-20, both in PutNumberStyle's
    // order, which puts the fonts at 11 and 18.
    for (int i = 0; i < 7; ++i) {
        f[7 + i] = odd[std::size_t(i)];
        f[14 + i] = even[std::size_t(i)];
    }
    f[21] = Bit(o.Flag("blankPages", false));
}

// One band of fields 29-46: font, size, then left, centre and right texts with their places.
void PutBand(const JobObject& o, Fields& f, int at) {
    o.Expect({"font", "size", "left", "leftMargin", "centre", "centreOffset", "right",
              "rightMargin", "verticalMargin"});
    // Nine consecutive fields from at: 29-37 for the header and 38-46 for the footer, each band
    // starting with its font.
    f.Put(at, {HostTextOf(o, "font", "Helvetica"), WholeFixed(o, "size", 10, 1, "points"),
               HostTextOf(o, "left", ""), WholeFixed(o, "leftMargin", 10, -30000, "millimetres"),
               HostTextOf(o, "centre", ""), WholeFixed(o, "centreOffset", 0, -30000, "millimetres"),
               HostTextOf(o, "right", ""), WholeFixed(o, "rightMargin", 10, -30000, "millimetres"),
               WholeFixed(o, "verticalMargin", 10, -30000, "millimetres")});
}

void PutHeaderFooter(const JobObject& o, Fields& f) {
    o.Expect({"header", "footer", "offset", "pages", "select", "blankPages"});
    f[23] = Bit(o.present());
    PutPages(f, ReadPages(o), 24, 25, 27);
    f[26] = Text(o.Whole("offset", 1, -kBigNumber, kBigNumber, ""));
    // Both bands are written, with their defaults, even when the section is absent or switched
    // off.
    PutBand(o.Object("header"), f, 29);
    PutBand(o.Object("footer"), f, 38);
    f[47] = Bit(o.Flag("blankPages", false));
}

void PutTextStamp(const JobObject& o, Fields& f) {
    o.Expect({"text", "size", "angle", "fill", "stroke", "transparency", "render", "tag",
              "blankPages", "pages", "select", "behind"});
    // The text is required only when the section is present; an absent section writes an empty
    // text with field 48 at "0".
    if (o.present() && o.Text("text", "").empty())
        o.Fail("text", "is needed: the text to stamp");
    int render = 0;
    if (!ParseRender(o.Text("render", "fill"), &render))
        o.Fail("render", "must be fill, stroke, fill-stroke or invisible");
    // Fields 48-58 in order; field 50 is always left empty.
    f.Put(48, {Bit(o.present()), HostTextOf(o, "text", ""), "", Fixed(o, "size", 48, 1, "points"),
               Text(o.Whole("angle", 0, -3600, 3600, "degrees")), Colour(o, "fill"),
               Colour(o, "stroke"), Text(o.Whole("transparency", 0, 0, 100, "percent")),
               Text(render), Tag(o, kDefaultTextTag), Bit(o.Flag("blankPages", false))});
    PutPages(f, ReadPages(o), 59, 60, 61);
    f[82] = Bit(o.Flag("behind", false));
}

void PutImageStamp(const JobObject& o, Fields& f) {
    o.Expect(
        {"picture", "layout", "key", "opacity", "tag", "blankPages", "pages", "select", "behind"});
    std::string picture = o.Text("picture", "");
    if (o.present() && picture.empty())
        o.Fail("picture", "is needed: the BMP picture to stamp");
    // mode starts at 1 and key at 0 until ParsePictureKey replaces them from "key".
    long mode = 1, key = 0, layout = 0;
    if (!ParsePictureKey(o.Text("key", "none"), &mode, &key))
        o.Fail("key", "must be none, top-left, top-right, bottom-left, bottom-right or "
                      "\"0xBBGGRR\"");
    if (!ParsePictureLayout(o.Word("layout", "centre"), &layout))
        o.Fail("layout", "must be 1 to 11 or a layout name (qbcall stamp-image --help lists "
                         "them)");
    // Fields 62-69; an empty picture stays empty, since only a named one is made absolute.
    f.Put(62, {Bit(o.present()), Text(mode), Text(key), Text(layout),
               PlainNumber(o.Number("opacity", 100, 0, 100, "percent")),
               picture.empty() ? "" : AbsolutePath(picture), Tag(o, kDefaultPictureTag),
               Bit(o.Flag("blankPages", false))});
    PutPages(f, ReadPages(o), 70, 71, 72);
    f[83] = Bit(o.Flag("behind", false));
}

// Fields 73-81, one per stamp kind an earlier run left.
void PutRemovals(const JobObject& job, Fields& f) {
    // A kind's place in this list gives its field: kind k sets field 73 + k, so "textStamp" at
    // index 7 sets field 80.
    static const char* const kKinds[] = {"pageNumbers", "headerLeft", "headerCentre",
                                         "headerRight", "footerLeft", "footerCentre",
                                         "footerRight", "textStamp",  "imageStamp"};
    std::vector<std::string> names = job.Texts("remove");
    // Naming a kind twice sets the same field twice with no other effect; kinds not named stay
    // "0".
    for (std::size_t i = 0; i < names.size(); ++i) {
        int found = -1;
        for (int k = 0; k < 9; ++k)
            if (names[i] == kKinds[k])
                found = k;
        if (found < 0)
            job.Fail("remove[" + std::to_string(i) + "]",
                     "is not a stamp kind: pageNumbers, headerLeft, headerCentre, headerRight, "
                     "footerLeft, footerCentre, footerRight, textStamp or imageStamp");
        f[73 + found] = "1";
    }
}

// Fields 85-90 and the N masks after them.
void PutMasks(const JobObject& o, Fields& f) {
    o.Expect({"pages", "select", "replace", "boxes"});
    std::vector<JobObject> boxes = o.Objects("boxes");
    // A present section needs a box, while an absent one writes a count of 0.
    if (o.present() && boxes.empty())
        o.Fail("boxes", "needs at least one box: the command fails without one");
    f[85] = Bit(o.present());
    PutPages(f, ReadPages(o), 86, 87, 88);
    // Replace defaults to on, unlike the other flags here.
    f[89] = Bit(o.Flag("replace", true));
    // Field 90 holds the box count N, and each box then appends five fields (position, left, top,
    // right, bottom), giving 90 + 5N fields; two boxes give 100.
    f[90] = Text(long(boxes.size()));
    for (const JobObject& box : boxes) {
        box.Expect({"position", "left", "top", "right", "bottom"});
        f.Append(Text(box.Whole("position", 1, 1, 9, "")));
        for (const char* edge : {"left", "top", "right", "bottom"}) {
            // Every edge must be given; only position may fall back to 1.
            if (!box.Has(edge))
                box.Fail(edge, "is needed (whole points)");
            f.Append(Text(box.Whole(edge, 0, -kMaxPoints, kMaxPoints, "points")));
        }
    }
}

// Field 84 against 82 and 83: all three equal runs the text stamp first.
void PutStampOrder(const JobObject& job, Fields& f) {
    // The key is checked even when fields 82 and 83 differ, although it then has no effect.
    std::string order = job.Text("stampOrder", "text-first");
    if (order != "text-first" && order != "image-first")
        job.Fail("stampOrder", "must be \"text-first\" or \"image-first\"");
    // Field 84 is set only when both stamps sit on the same side. With both at "0", text-first
    // gives "0" and image-first gives "1"; with both at "1", text-first gives "1" and image-first
    // gives "0". When they differ, field 84 keeps "0".
    if (f[82] == f[83])
        f[84] = order == "text-first" ? f[82] : Bit(f[82] == "0");
}

} // namespace

bool ComposeFields(const std::string& jsonText, const std::string& jobFile, const std::string& pdf,
                   std::vector<std::string>* fields, std::string* problem) {
    try {
        nlohmann::json root;
        // ParseJob fills root, which stays in scope for the whole composition.
        JobObject job = ParseJob(jsonText, jobFile, &root);
        job.Expect({"includeBlankPages", "remove", "masks", "numbers", "headerFooter", "textStamp",
                    "imageStamp", "stampOrder"});
        Fields f;
        f[1] = pdf.empty() ? "" : AbsolutePath(pdf);
        f[2] = Bit(job.Flag("includeBlankPages", false));
        // The sections run in field order, with two exceptions: PutStampOrder must follow both
        // stamps because it reads fields 82 and 83, and PutMasks comes last, since only it appends
        // after field 90.
        PutNumbers(job.Object("numbers"), f);
        PutHeaderFooter(job.Object("headerFooter"), f);
        PutTextStamp(job.Object("textStamp"), f);
        PutImageStamp(job.Object("imageStamp"), f);
        PutRemovals(job, f);
        PutStampOrder(job, f);
        PutMasks(job.Object("masks"), f);
        *fields = f.Take();
        return true;
    } catch (const JobError& e) {
        *problem = e.what();
        return false;
    }
}

} // namespace qbcall
