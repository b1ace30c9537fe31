/*
 * Counts the colour components of a colour space object and builds Indexed colour spaces. A bare
 * family name is looked up directly. For an array, Indexed recurses into its base to check the
 * lookup table, ICCBased reads /N from its stream, and other families reuse the name table.
 * Anything else raises kBadParameter.
 */
#include "images/image_xobject.h"

#include "core/error_text.h"

namespace qbhost::images {
namespace {

using qbapi::err::kBadParameter;

// Answers 0 for any name not listed, and each caller turns that 0 into kBadParameter.
int familyComponents(const std::string& name) {
    if (name == "/DeviceGray" || name == "/CalGray" || name == "/G")
        return 1;
    if (name == "/DeviceRGB" || name == "/CalRGB" || name == "/RGB" || name == "/Lab")
        return 3;
    if (name == "/DeviceCMYK" || name == "/CMYK")
        return 4;
    return 0;
}

} // namespace

int ColourSpaceComponents(QPDFObjectHandle cs) {
    if (cs.isName()) {
        int n = familyComponents(cs.getName());
        if (n == 0)
            Raise(kBadParameter);
        return n;
    }
    if (!cs.isArray() || cs.getArrayNItems() < 1 || !cs.getArrayItem(0).isName())
        Raise(kBadParameter);
    std::string family = cs.getArrayItem(0).getName();
    if (family == "/Indexed" || family == "/I") {
        if (cs.getArrayNItems() != 4 || !cs.getArrayItem(2).isInteger())
            Raise(kBadParameter);
        int base = ColourSpaceComponents(cs.getArrayItem(1));
        long long highest = cs.getArrayItem(2).getIntValue();
        QPDFObjectHandle lookup = cs.getArrayItem(3);
        // Example: base DeviceRGB (3) with highest 15 needs a lookup of at least 48 bytes, and a
        // longer one passes.
        if (highest < 0 || highest > 255 || !lookup.isString() ||
            lookup.getStringValue().size() < static_cast<std::size_t>((highest + 1) * base))
            Raise(kBadParameter);
        // An Indexed space has one component, the index, whatever its base.
        return 1;
    }
    if (family == "/ICCBased" && cs.getArrayNItems() == 2 && cs.getArrayItem(1).isStream()) {
        QPDFObjectHandle n = cs.getArrayItem(1).getDict().getKey("/N");
        if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3 || n.getIntValue() == 4))
            return static_cast<int>(n.getIntValue());
        Raise(kBadParameter);
    }
    // Forms such as [/CalRGB dict] need at least one item after the name; a one-item array, or an
    // ICCBased array that failed the test above, gets 0 here.
    int n = cs.getArrayNItems() >= 2 ? familyComponents(family) : 0;
    if (n == 0)
        Raise(kBadParameter);
    return n;
}

QPDFObjectHandle IndexedColourSpace(QPDFObjectHandle base, int highest, const std::string& lookup) {
    QPDFObjectHandle cs = QPDFObjectHandle::newArray();
    cs.appendItem(QPDFObjectHandle::newName("/Indexed"));
    cs.appendItem(base);
    cs.appendItem(QPDFObjectHandle::newInteger(highest));
    cs.appendItem(QPDFObjectHandle::newString(lookup));
    // The result is discarded: the call only validates, raising before an ill-formed array is
    // returned.
    ColourSpaceComponents(cs);
    return cs;
}

} // namespace qbhost::images
