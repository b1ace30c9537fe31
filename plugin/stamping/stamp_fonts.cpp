/*
 * Resolves a font name into a page font for stamps and measures text in it. A standard Type 1 font
 * is created by name, while a system font is found by searching the installed fonts or, failing
 * that, the system's alias. FindStampFont chooses the path and fills a FontRecord with the font,
 * its bounding box and, for a system font, its names. It releases a partly made font when the
 * lookup fails. Host calls run inside guarded, so a raised error becomes a false or zero result.
 */
#include "stamping/stamp_fonts.h"

#include "host/host_services.h"
#include "stamping/host_text.h"

#include <cstring>

namespace qbsupport {

using namespace qbapi;

const char* const StandardFontNames[kStandardFontCount] = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
};

bool IsStandardFontName(const char* name) {
    if (name == nullptr)
        return false;
    // A linear, case-sensitive strcmp over the twelve names.
    for (const char* standard : StandardFontNames)
        if (std::strcmp(name, standard) == 0)
            return true;
    return false;
}

namespace {

const char* atomText(ASAtom atom) {
    // A null atom, or a null string from the host, becomes an empty C string, so callers get a
    // valid pointer for strcmp and CopyHostText.
    const char* text = atom == kNullAtom ? nullptr : Host().core->atomGetString(atom);
    return text ? text : "";
}

bool findStandard(const char* name, FontRecord& record) {
    return guarded([&] {
               PDEFontAttrs attrs{};
               attrs.size = sizeof(attrs);
               attrs.name = Host().core->atomFromString(name);
               attrs.type = Host().core->atomFromString("Type1");
               // The code range is 0 to 255. A raise after this call leaves record.font set, and
               // FindStampFont then releases it.
               record.font = Host().sysFont->fontCreate(&attrs, sizeof(attrs), 0, 255, nullptr,
                                                        nullptr, kNullAtom, nullptr);
               PDEFontAttrs made{};
               // The bounding box is read back from the created font.
               Host().sysFont->fontGetAttrs(record.font, &made, sizeof(made));
               record.fontBBox = made.fontBBox;
           }) == kErrNone;
}

// Fills the record from a system font and makes its page font (never embedded).
void takeSystemFont(PDSysFont sysFont, const PDEFontAttrs& attrs, FontRecord& record) {
    CopyHostText(record.name, sizeof(record.name), atomText(attrs.name));
    CopyHostText(record.type, sizeof(record.type), atomText(attrs.type));
    CopyHostText(record.charSet, sizeof(record.charSet), atomText(attrs.charSet));
    CopyHostText(record.encoding, sizeof(record.encoding), atomText(attrs.encoding));
    CopyHostText(record.psName, sizeof(record.psName), atomText(attrs.psName));
    record.fontBBox = attrs.fontBBox;
    record.font = Host().sysFont->fontCreateFromSysFont(sysFont, kSysFontCreateDoNotEmbed);
}

struct SystemLookup {
    const char* name;
    FontRecord* record;
};

ASBool matchSystemFont(PDSysFont sysFont, void* data) {
    auto* lookup = static_cast<SystemLookup*>(data);
    PDEFontAttrs attrs{};
    Host().sysFont->sysFontGetAttrs(sysFont, &attrs, sizeof(attrs));
    const char* platformName = atomText(attrs.platformName);
    const char* fontName = atomText(attrs.name);
    // The platform name is compared first. A font with an empty name cannot match through that
    // name.
    bool hit = (*platformName && std::strcmp(lookup->name, platformName) == 0) ||
               (*fontName && std::strcmp(lookup->name, fontName) == 0);
    if (!hit)
        return true;
    takeSystemFont(sysFont, attrs, *lookup->record);
    return false;
}

bool findSystem(const char* name, FontRecord& record) {
    ErrorCode code = guarded([&] {
        SystemLookup lookup{name, &record};
        Host().sysFont->enumSysFonts(&matchSystemFont, &lookup);
        // A null font here means no enumerated font matched. The alias is therefore tried only
        // when record.font was null on entry.
        if (record.font == nullptr) {
            // No installed font carries the name: the system's metric-compatible stand-in.
            if (PDSysFont alias = Host().sysFont->sysFontFindAlias(name)) {
                PDEFontAttrs attrs{};
                Host().sysFont->sysFontGetAttrs(alias, &attrs, sizeof(attrs));
                takeSystemFont(alias, attrs, record);
            }
        }
    });
    return code == kErrNone && record.font != nullptr;
}

} // namespace

bool FindStampFont(const char* name, bool useSystemFont, FontRecord& record) {
    if (name == nullptr)
        return false;
    // Stores the requested name first; a system font found later overwrites it with its own name.
    CopyHostText(record.name, sizeof(record.name), name);
    bool found = useSystemFont ? findSystem(name, record) : findStandard(name, record);
    // Releases a font made before a later step failed, so a false result leaves record.font null.
    if (!found && record.font != nullptr) {
        Host().sysFont->fontRelease(record.font);
        record.font = nullptr;
    }
    return found;
}

double MeasureStampText(PDEFont font, double size, const char* text) {
    if (font == nullptr || text == nullptr)
        return 0;
    ASInt32 sum = 0;
    ErrorCode code = guarded([&] {
        sum = Host().sysFont->fontSumWidths(font, text, static_cast<ASInt32>(std::strlen(text)));
    });
    // The widths are summed in thousandths of the font size: a sum of 2500 at size 12 gives 30
    // points. A raise gives 0, as a null font or null text does.
    return code == kErrNone ? size * sum * 0.001 : 0;
}

double MeasureStampText(const PDEFontBBox& fontBBox, double size) {
    return (static_cast<double>(fontBBox.top) + fontBBox.bottom) * size * 0.001;
}

} // namespace qbsupport
