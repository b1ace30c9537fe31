/*
 * Builds the process-wide list of font names from the host's system font enumeration.
 * CollectFontName filters each font by its name and encoding, then hands the chosen name to
 * FontNameList::Append, which cuts it to fit a node and drops repeats.
 */
#include "stamping/font_names.h"

#include "host/host_services.h"
#include "platform/sinks.h"
#include "resources/string_table.h"
#include "stamping/host_text.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace qbsupport {

using namespace qbapi;

FontNameList& FontNameList::Instance() {
    static FontNameList list;
    return list;
}

void FontNameList::Append(const char* name) {
    std::string_view text(name ? name : "");
    // Repeats are checked after the cut, so two names that agree in their first 515 bytes are
    // listed once.
    std::string fitted(text.substr(0, HostTextPrefix(text, kNameField - 1)));
    if (std::find(names_.begin(), names_.end(), fitted) == names_.end())
        names_.push_back(std::move(fitted));
}

namespace {

const char* atomText(ASAtom atom) {
    const char* text = atom == kNullAtom ? nullptr : Host().core->atomGetString(atom);
    return text ? text : "";
}

bool usableEncoding(const char* encoding) {
    // A font with no encoding atom is kept. The listed encodings must match whole, in any case;
    // the last two are matched as substrings, case included.
    if (*encoding == '\0')
        return true;
    for (const char* accepted : {"WinAnsiEncoding", "EUC-H", "EUC-V", "V", "H"})
        if (strcasecmp(encoding, accepted) == 0)
            return true;
    return std::strstr(encoding, "RKSJ") != nullptr || std::strstr(encoding, "UniJIS") != nullptr;
}

} // namespace

ASBool CollectFontName(PDSysFont sysFont, void*) {
    PDEFontAttrs attrs{};
    Host().sysFont->sysFontGetAttrs(sysFont, &attrs, sizeof(attrs));
    const char* fontName = atomText(attrs.name);
    // Fonts whose name contains this substring are left out; returning true lets the enumeration
    // go on.
    if (std::strstr(fontName, "AcroSub") != nullptr)
        return true;
    const char* encoding = atomText(attrs.encoding);
    if (!usableEncoding(encoding)) {
        qb::OutputDebugString("Font skipped for its encoding:");
        qb::OutputDebugString(fontName);
        qb::OutputDebugString(encoding);
        return true;
    }
    const char* platformName = atomText(attrs.platformName);
    qb::OutputDebugString(platformName);
    // On a "jpn" system the platform name, when there is one, is listed in place of the font name.
    // The shared resource text is compared at once, before another call can overwrite it.
    if (*platformName && std::strcmp(LoadResourceText(kStrLanguageCode), "jpn") == 0) {
        FontNameList::Instance().Append(platformName);
        return true;
    }
    // A font with neither usable name stops the whole enumeration, not just this font.
    if (*fontName == '\0')
        return false;
    FontNameList::Instance().Append(fontName);
    return true;
}

} // namespace qbsupport
