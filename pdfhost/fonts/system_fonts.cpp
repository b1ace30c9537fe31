// The catalogue of installed fonts, read once from fontconfig.
#include "fonts/system_fonts.h"

#include "fonts/font_catalogue.h"
#include "platform/code_page.h"
#include "platform/string_resources.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

namespace qbhost {
namespace {

using qbapi::PDSysFont;
using qbapi::PDSysFontRec;

std::string patternString(FcPattern* p, const char* object, int n = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, n, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

bool patternBool(FcPattern* p, const char* object) {
    FcBool value = FcFalse;
    return FcPatternGetBool(p, object, 0, &value) == FcResultMatch && value;
}

// Format names as PDF knows them; empty for formats a page cannot name (bitmap fonts).
std::string pdfFormat(const std::string& fontconfigFormat) {
    if (fontconfigFormat == "TrueType")
        return "TrueType";
    if (fontconfigFormat == "CFF" || fontconfigFormat == "Type 1")
        return "Type1";
    return {};
}

void readFamilies(FcPattern* p, PDSysFontRec& font) {
    std::string first;
    for (int i = 0;; ++i) {
        std::string family = patternString(p, FC_FAMILY, i);
        if (family.empty())
            break;
        std::string lang = patternString(p, FC_FAMILYLANG, i);
        if (first.empty())
            first = family;
        if (lang == "en" && font.familyEn.empty())
            font.familyEn = family;
        if (lang == "ja" && font.familyJa.empty())
            font.familyJa = family;
    }
    if (font.familyEn.empty())
        font.familyEn = first;
}

std::unique_ptr<PDSysFontRec> fontFromPattern(FcPattern* p) {
    auto font = std::make_unique<PDSysFontRec>();
    font->file = patternString(p, FC_FILE);
    font->psName = patternString(p, FC_POSTSCRIPT_NAME);
    font->format = pdfFormat(patternString(p, FC_FONTFORMAT));
    if (font->file.empty() || font->psName.empty() || font->format.empty() ||
        patternBool(p, FC_VARIABLE) || patternBool(p, FC_COLOR))
        return nullptr;
    FcPatternGetInteger(p, FC_INDEX, 0, &font->faceIndex);
    readFamilies(p, *font);
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs)
        font->japanese =
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) == FcResultMatch && chars)
        font->latin = FcCharSetHasChar(chars, 'A') && FcCharSetHasChar(chars, 'z');
    return font;
}

FontCatalogue& buildCatalogue(FontCatalogue& catalogue) {
    ScopedFcPattern query(FcPatternCreate());
    FcPatternAddBool(query.get(), FC_SCALABLE, FcTrue);
    ScopedFcObjectSet objects(FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_FAMILYLANG,
                                               FC_POSTSCRIPT_NAME, FC_FONTFORMAT, FC_LANG,
                                               FC_CHARSET, FC_VARIABLE, FC_COLOR, nullptr));
    ScopedFcFontSet set(query && objects ? FcFontList(nullptr, query.get(), objects.get())
                                         : nullptr);
    std::vector<std::unique_ptr<PDSysFontRec>> found;
    for (int i = 0; set && i < set->nfont; ++i)
        if (auto font = fontFromPattern(set->fonts[i]))
            found.push_back(std::move(font));
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        return std::tie(x->familyEn, x->psName, x->file, x->faceIndex) <
               std::tie(y->familyEn, y->psName, y->file, y->faceIndex);
    });
    std::set<std::string> seen;
    for (auto& font : found) {
        if (!seen.insert(font->psName).second)
            continue;
        catalogue.handles.push_back(font.get());
        catalogue.fonts.push_back(std::move(font));
    }
    return catalogue;
}

bool patternHasFamily(FcPattern* p, const char* family) {
    for (int i = 0;; ++i) {
        std::string f = patternString(p, FC_FAMILY, i);
        if (f.empty())
            return false;
        if (strcasecmp(f.c_str(), family) == 0)
            return true;
    }
}

// The catalogue's font whose PostScript name the pattern carries.
PDSysFont catalogueFont(FcPattern* match) {
    std::string psName = patternString(match, FC_POSTSCRIPT_NAME);
    for (PDSysFont font : SystemFonts())
        if (font->psName == psName)
            return font;
    return nullptr;
}

// The generic family that stands in for a Japanese Windows face name ("MSGothic", as such
// hosts name it, or "MS Gothic"); nullptr for any other name. fontconfig binds no alias to
// these, yet documents from Japanese desktops name them all the time.
const char* japaneseGeneric(const std::string& name) {
    static const struct {
        const char* name;
        const char* generic;
    } kNames[] = {
        {"MSGothic", "sans-serif"},   {"MS Gothic", "sans-serif"},    {"MSPGothic", "sans-serif"},
        {"MS PGothic", "sans-serif"}, {"MS UI Gothic", "sans-serif"}, {"MSMincho", "serif"},
        {"MS Mincho", "serif"},       {"MSPMincho", "serif"},         {"MS PMincho", "serif"},
    };
    for (const auto& entry : kNames)
        if (strcasecmp(name.c_str(), entry.name) == 0)
            return entry.generic;
    return nullptr;
}

// The installed Japanese font fontconfig prefers for the generic family; nullptr without one.
PDSysFont japaneseStandIn(const char* generic) {
    ScopedFcPattern pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    ScopedFcPattern match(FcFontMatch(nullptr, pattern.get(), &result));
    PDSysFont font = match ? catalogueFont(match.get()) : nullptr;
    return font != nullptr && font->japanese ? font : nullptr;
}

} // namespace

FontCatalogue& Catalogue() {
    static FontCatalogue catalogue;
    static std::once_flag once;
    std::call_once(once, [] { buildCatalogue(catalogue); });
    return catalogue;
}

const std::vector<PDSysFont>& SystemFonts() {
    return Catalogue().handles;
}

std::string PlatformName(PDSysFont font) {
    if (qb::UserLanguage() == qb::kLangJapanese && !font->familyJa.empty())
        if (auto host = qb::Utf8ToHost(font->familyJa))
            return *host;
    if (auto host = qb::Utf8ToHost(font->familyEn))
        return *host;
    return {};
}

std::string SystemFontEncoding(PDSysFont font) {
    if (font->japanese) {
        std::string cp = qb::HostCodePage();
        bool sjis =
            strcasecmp(cp.c_str(), "CP932") == 0 || strcasecmp(cp.c_str(), "SHIFT_JIS") == 0 ||
            strcasecmp(cp.c_str(), "SJIS") == 0 || strcasecmp(cp.c_str(), "WINDOWS-31J") == 0;
        return sjis ? "90ms-RKSJ-H" : "UniJIS-UTF16-H";
    }
    return font->latin ? "WinAnsiEncoding" : "";
}

PDSysFont FindAliasFont(const std::string& familyName) {
    if (familyName.empty())
        return nullptr;
    if (const char* generic = japaneseGeneric(familyName))
        return japaneseStandIn(generic);
    ScopedFcPattern pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(familyName.c_str()));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    ScopedFcPattern match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return nullptr;
    // Accept the match only when it is one of the families the configuration bound to the
    // name asked (strongly or as the same font): those are the metric-compatible stand-ins.
    // Weakly bound families are the generic fallback that any unknown name gets.
    bool alias = false;
    for (int i = 0;; ++i) {
        FcValue value;
        FcValueBinding binding = FcValueBindingWeak;
        if (FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) !=
                FcResultMatch ||
            value.type != FcTypeString || binding == FcValueBindingWeak)
            break;
        if (patternHasFamily(match.get(), reinterpret_cast<const char*>(value.u.s))) {
            alias = true;
            break;
        }
    }
    return alias ? catalogueFont(match.get()) : nullptr;
}

} // namespace qbhost

// GCC and clang say differently that AddressSanitizer is on.
#if defined(__SANITIZE_ADDRESS__)
#define QB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QB_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(QB_ADDRESS_SANITIZER)
// fontconfig leaks a little of its configuration parse, once per process, and GTK with its
// D-Bus and GLib singletons keeps what it set up until the process ends; not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgtk-3.so\nleak:libgdk-3.so\n";
}
#endif
