/*
 * Carries tags over from an open input TIFF handle to an output handle through libtiff's variadic
 * getters and setters, one tag at a time. Each tag's argument list is fixed by its Shape, because
 * the compiler cannot catch a wrong count or type of variadic arguments. Most tags are copied only
 * when both handles know them as named fields. A tag is set only when the input's getter succeeds.
 * A failed getter or a null pointer leaves that tag off the output without failing the copy.
 */
#include "tiff_copy_tags.h"

#include <cstring>
#include <initializer_list>

namespace plexi {
namespace {

// How libtiff hands a tag's value out and takes it back in.
enum class Shape {
    U16,
    U16Pair,
    U32,
    Float,
    FloatArray, // a fixed-length array that libtiff sizes itself
    Double,
    Ascii,
    U16Counted, // count followed by an array
    InkNames,
};

// One row of the copy table: the tag, and the argument list that copyTag uses for it.
struct TagRule {
    ttag_t tag;
    Shape shape;
};

// Carried over after the structural tags, in this order.
constexpr TagRule kDescriptiveTags[] = {
    {TIFFTAG_SUBFILETYPE, Shape::U32},
    {TIFFTAG_THRESHHOLDING, Shape::U16},
    {TIFFTAG_DOCUMENTNAME, Shape::Ascii},
    {TIFFTAG_IMAGEDESCRIPTION, Shape::Ascii},
    {TIFFTAG_MAKE, Shape::Ascii},
    {TIFFTAG_MODEL, Shape::Ascii},
    {TIFFTAG_ORIENTATION, Shape::U16},
    {TIFFTAG_MINSAMPLEVALUE, Shape::U16},
    {TIFFTAG_MAXSAMPLEVALUE, Shape::U16},
    {TIFFTAG_XRESOLUTION, Shape::Float},
    {TIFFTAG_YRESOLUTION, Shape::Float},
    {TIFFTAG_PAGENAME, Shape::Ascii},
    {TIFFTAG_XPOSITION, Shape::Float},
    {TIFFTAG_YPOSITION, Shape::Float},
    {TIFFTAG_RESOLUTIONUNIT, Shape::U16},
    {TIFFTAG_PAGENUMBER, Shape::U16Pair},
    {TIFFTAG_SOFTWARE, Shape::Ascii},
    {TIFFTAG_DATETIME, Shape::Ascii},
    {TIFFTAG_ARTIST, Shape::Ascii},
    {TIFFTAG_HOSTCOMPUTER, Shape::Ascii},
    {TIFFTAG_WHITEPOINT, Shape::FloatArray},
    {TIFFTAG_PRIMARYCHROMATICITIES, Shape::FloatArray},
    {TIFFTAG_HALFTONEHINTS, Shape::U16Pair},
    {TIFFTAG_INKSET, Shape::U16},
    {TIFFTAG_INKNAMES, Shape::InkNames},
    {TIFFTAG_NUMBEROFINKS, Shape::U16},
    {TIFFTAG_DOTRANGE, Shape::U16Pair},
    {TIFFTAG_TARGETPRINTER, Shape::Ascii},
    {TIFFTAG_SAMPLEFORMAT, Shape::U16},
    {TIFFTAG_YCBCRCOEFFICIENTS, Shape::FloatArray},
    {TIFFTAG_YCBCRSUBSAMPLING, Shape::U16Pair},
    {TIFFTAG_YCBCRPOSITIONING, Shape::U16},
    {TIFFTAG_REFERENCEBLACKWHITE, Shape::FloatArray},
    {TIFFTAG_EXTRASAMPLES, Shape::U16Counted},
    {TIFFTAG_SMINSAMPLEVALUE, Shape::Double},
    {TIFFTAG_SMAXSAMPLEVALUE, Shape::Double},
    {TIFFTAG_STONITS, Shape::Double},
};

// Ink names are NUL-separated; libtiff keeps their total length to itself, so it is measured
// over the number of inks that libtiff counted when it read them.
uint16_t inkNamesLength(TIFF* in, const char* names) {
    // Without the ink count there is no way to know how many names to walk, so this returns 0 and
    // the tag is skipped.
    uint16_t inks = 0;
    if (!TIFFGetField(in, TIFFTAG_NUMBEROFINKS, &inks))
        return 0;
    size_t length = 0;
    // Each name adds its characters plus its terminator: two inks named "K" and "Cy" give 2 + 3 =
    // 5 bytes.
    for (uint16_t i = 0; i < inks; ++i)
        length += std::strlen(names + length) + 1;
    // A total that does not fit the 16-bit count becomes 0, which makes copyTag drop the tag.
    return length > 0xFFFF ? 0 : static_cast<uint16_t>(length);
}

// A tag libtiff did not know when it read the input comes back as an anonymous counted array,
// in another shape than the rule expects; the output must know the tag to take it.
bool knownOnBoth(TIFF* in, TIFF* out, ttag_t tag) {
    // TIFF_ANY matches the tag whatever its data type.
    const TIFFField* field = TIFFFindField(in, tag, TIFF_ANY);
    return field && !TIFFFieldIsAnonymous(field) && TIFFFindField(out, tag, TIFF_ANY);
}

// Picks the getter and setter argument list from the rule's shape. A tag unknown on either side,
// or one the input cannot hand out, is left off the output without error.
void copyTag(TIFF* in, TIFF* out, const TagRule& rule) {
    if (!knownOnBoth(in, out, rule.tag))
        return;
    switch (rule.shape) {
    case Shape::U16: {
        uint16_t v = 0;
        if (TIFFGetField(in, rule.tag, &v))
            TIFFSetField(out, rule.tag, v);
        break;
    }
    case Shape::U16Pair: {
        uint16_t a = 0, b = 0;
        if (TIFFGetField(in, rule.tag, &a, &b))
            TIFFSetField(out, rule.tag, a, b);
        break;
    }
    case Shape::U32: {
        uint32_t v = 0;
        if (TIFFGetField(in, rule.tag, &v))
            TIFFSetField(out, rule.tag, v);
        break;
    }
    // The value comes out as a float but goes back as a double, the type a float becomes when it
    // is passed through variadic arguments.
    case Shape::Float: {
        float v = 0;
        if (TIFFGetField(in, rule.tag, &v))
            TIFFSetField(out, rule.tag, static_cast<double>(v));
        break;
    }
    // Only the pointer is passed back; a null array counts as absent.
    case Shape::FloatArray: {
        float* values = nullptr;
        if (TIFFGetField(in, rule.tag, &values) && values)
            TIFFSetField(out, rule.tag, values);
        break;
    }
    case Shape::Double: {
        double v = 0;
        if (TIFFGetField(in, rule.tag, &v))
            TIFFSetField(out, rule.tag, v);
        break;
    }
    case Shape::Ascii: {
        const char* text = nullptr;
        if (TIFFGetField(in, rule.tag, &text) && text)
            TIFFSetField(out, rule.tag, text);
        break;
    }
    case Shape::U16Counted: {
        uint16_t count = 0;
        uint16_t* values = nullptr;
        // The count read with the array is handed back unchanged, so the output gets as many
        // entries as the input reported.
        if (TIFFGetField(in, rule.tag, &count, &values) && values)
            TIFFSetField(out, rule.tag, count, values);
        break;
    }
    case Shape::InkNames: {
        const char* names = nullptr;
        if (!TIFFGetField(in, rule.tag, &names) || !names)
            break;
        // A length of 0, from a missing ink count or an oversized total, skips the tag.
        if (uint16_t length = inkNamesLength(in, names))
            TIFFSetField(out, rule.tag, length, names);
        break;
    }
    }
}

} // namespace

void CopyColourTables(TIFF* in, TIFF* out, uint16_t samplesPerPixel) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    // The transfer function is copied only for at most four samples per pixel, and only when the
    // input hands out at least its first curve.
    if (samplesPerPixel <= 4 && TIFFGetField(in, TIFFTAG_TRANSFERFUNCTION, &red, &green, &blue) &&
        red) {
        // The input may hand out one curve where the output expects three.
        TIFFSetField(out, TIFFTAG_TRANSFERFUNCTION, red, green ? green : red, blue ? blue : red);
    }
    // The pointers are reset so that, if the colour map getter fails, the transfer curves'
    // pointers are not left behind for the null checks below.
    red = green = blue = nullptr;
    // The colour map is copied only when all three of its arrays are present.
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue)
        TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
}

void CopyFaxTags(TIFF* in, TIFF* out) {
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    // These four fax tags are all read and written as 32-bit values through the one shared
    // variable.
    for (ttag_t tag : {TIFFTAG_BADFAXLINES, TIFFTAG_CONSECUTIVEBADFAXLINES, TIFFTAG_FAXRECVPARAMS,
                       TIFFTAG_FAXRECVTIME}) {
        if (knownOnBoth(in, out, tag) && TIFFGetField(in, tag, &v32))
            TIFFSetField(out, tag, v32);
    }
    // CleanFaxData is read as a 16-bit value, so it has its own variable.
    if (knownOnBoth(in, out, TIFFTAG_CLEANFAXDATA) && TIFFGetField(in, TIFFTAG_CLEANFAXDATA, &v16))
        TIFFSetField(out, TIFFTAG_CLEANFAXDATA, v16);
    const char* subAddress = nullptr;
    if (knownOnBoth(in, out, TIFFTAG_FAXSUBADDRESS) &&
        TIFFGetField(in, TIFFTAG_FAXSUBADDRESS, &subAddress) && subAddress)
        TIFFSetField(out, TIFFTAG_FAXSUBADDRESS, subAddress);
}

void CopyDescriptiveTags(TIFF* in, TIFF* out) {
    uint32_t profileBytes = 0;
    void* profile = nullptr;
    // The ICC profile goes first, as a byte count and a pointer, and it is copied without the
    // check that both handles know the tag.
    if (TIFFGetField(in, TIFFTAG_ICCPROFILE, &profileBytes, &profile) && profile)
        TIFFSetField(out, TIFFTAG_ICCPROFILE, profileBytes, profile);
    // The setters run in table order.
    for (const TagRule& rule : kDescriptiveTags)
        copyTag(in, out, rule);
}

} // namespace plexi
