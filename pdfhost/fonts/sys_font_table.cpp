// The "PDSysFont" table: system fonts and the page fonts made from them and from the
// standard fonts.
#include "core/atoms.h"
#include "core/error_text.h"
#include "core/tables.h"
#include "core/translate.h"
#include "fonts/pde_font.h"
#include "fonts/system_fonts.h"

#include <algorithm>
#include <cstring>

namespace qbhost {
namespace {

using namespace qbapi;

// Copies only min(size, sizeof(PDEFontAttrs)) bytes. A caller with a smaller struct gets just the
// prefix it knows, and bytes beyond sizeof in a larger one are left untouched.
void copyAttrs(const PDEFontAttrs& from, PDEFontAttrs* to, ASUns32 size) {
    if (to == nullptr)
        Raise(err::kBadParameter);
    std::memcpy(to, &from, std::min<size_t>(size, sizeof(from)));
}

// Visits fonts in SystemFonts order and stops at the first false from proc.
void enumSysFonts(PDSysFontEnumProc proc, void* clientData) {
    if (proc == nullptr)
        Raise(err::kBadParameter);
    for (PDSysFont font : SystemFonts())
        if (!proc(font, clientData))
            return;
}

void sysFontGetAttrs(PDSysFont font, PDEFontAttrs* attrs, ASUns32 size) {
    copyAttrs(SystemFontAttrs(font), attrs, size);
}

// A null family gives nullptr rather than raising.
PDSysFont sysFontFindAlias(const char* family) {
    return family ? FindAliasFont(family) : nullptr;
}

// The size check requires attrs to reach through the type field, so that name can be read. The
// unnamed integer and atom arguments are ignored.
PDEFont fontCreate(const PDEFontAttrs* attrs, ASUns32 attrsSize, ASInt32, ASInt32,
                   const ASInt16* widths, const char* const* encoding, ASAtom, ASStm fontStm) {
    // Only the standard fonts can be made without a font program or widths of their own.
    if (attrs == nullptr || attrsSize < offsetof(PDEFontAttrs, type) + sizeof(ASAtom) ||
        widths != nullptr || encoding != nullptr || fontStm != nullptr)
        Raise(err::kBadParameter);
    // A null name string raises here. An unknown standard name raises in CreateStandardFont.
    const char* name = AtomGetString(attrs->name);
    if (name == nullptr)
        Raise(err::kBadParameter);
    return CreateStandardFont(name);
}

PDEFont fontCreateFromSysFont(PDSysFont font, ASUns32) {
    return CreateFontFromSysFont(font);
}

void fontGetAttrs(PDEFont font, PDEFontAttrs* attrs, ASUns32 size) {
    copyAttrs(FontRef(font).attrs, attrs, size);
}

void fontGetWidths(PDEFont font, ASInt16* widths) {
    if (widths == nullptr)
        Raise(err::kBadParameter);
    // Writes all 256 single-byte widths, so the caller's buffer must hold 256 ASInt16 values.
    std::copy(FontRef(font).widths.begin(), FontRef(font).widths.end(), widths);
}

ASInt32 fontSumWidths(PDEFont font, const char* text, ASInt32 length) {
    if (text == nullptr || length < 0)
        Raise(err::kBadParameter);
    // The host text is encoded first, so the sum covers the bytes actually shown with this font.
    // Totals above INT32_MAX are clamped rather than wrapped.
    int64_t sum = EncodedWidth(font, EncodeText(font, std::string_view(text, length)));
    return static_cast<ASInt32>(std::min<int64_t>(sum, INT32_MAX));
}

PDSysFontTable pdSysFontTable() {
    PDSysFontTable t{};
    // size records the layout size of the table being handed out.
    t.size = sizeof(PDSysFontTable);
    t.enumSysFonts = Guarded<&enumSysFonts>::call;
    t.sysFontGetAttrs = Guarded<&sysFontGetAttrs>::call;
    t.sysFontFindAlias = Guarded<&sysFontFindAlias>::call;
    t.fontCreate = Guarded<&fontCreate>::call;
    t.fontCreateFromSysFont = Guarded<&fontCreateFromSysFont>::call;
    t.fontGetAttrs = Guarded<&fontGetAttrs>::call;
    t.fontGetWidths = Guarded<&fontGetWidths>::call;
    t.fontSumWidths = Guarded<&fontSumWidths>::call;
    t.fontAcquire = Guarded<&AcquireFont>::call;
    t.fontRelease = Guarded<&ReleaseFont>::call;
    return t;
}

} // namespace

void RegisterPDSysFontTable() {
    // Built once as a static, so every registration passes the same address, and it stays valid
    // for as long as the process runs.
    static const PDSysFontTable table = pdSysFontTable();
    RegisterTable(PDSysFontTable::kName, PDSysFontTable::kVersion, &table);
}

} // namespace qbhost
