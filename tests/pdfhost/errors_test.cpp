/*
 * Checks the host's error texts and core table: getErrorString's message for each code in English
 * and Japanese, converted to the host code page and cut to the caller's length, plus raising a
 * code, interning atoms and looking up tables by version. HostSettings sets the code page and user
 * language for one scope and resets them to empty and 0 when the scope ends, so no test leaks its
 * settings into the next. errorText surrounds the caller's length with guard bytes to catch any
 * write past it.
 */
#include "all_error_codes.h"
#include "fixtures.h"

#include "pdfhost/api/page_draw.h"

#include "platform/code_page.h"
#include "platform/string_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace qbapi;
using qbtest::HostTables;

namespace {

// Scoped code page and language: the constructor expects the code page name to be accepted, and
// the destructor resets both, so a test must keep one alive for as long as it reads texts.
struct HostSettings {
    HostSettings(const char* codePage, qb::LanguageId language) {
        EXPECT_TRUE(qb::SetHostCodePage(codePage));
        qb::SetUserLanguage(language);
    }
    ~HostSettings() {
        qb::SetHostCodePage("");
        qb::SetUserLanguage(0);
    }
};

// Fills size + 8 bytes with 0x7F, lets getErrorString write at most size bytes, then checks that
// the 8 bytes from size on are untouched; for size 5, bytes 5 to 12 must still be 0x7F.
std::string errorText(ErrorCode code, int size) {
    std::string buffer(static_cast<std::size_t>(size) + 8, '\x7F');
    HostTables().support.getErrorString(code, &buffer[0], size);
    // Nothing past the given length may be touched.
    for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x7F') << "byte " << i << " written past the buffer";
    // With size 0 nothing may be written, so no NUL is there and the buffer is not read as a C
    // string; otherwise the text runs to the first NUL.
    return size > 0 ? std::string(buffer.c_str()) : std::string();
}

} // namespace

// Each listed code must give its exact English sentence; the last row's code expects the generic
// unknown-error text.
TEST(HostErrors, EnglishTextsForTheListedErrors) {
    HostSettings settings("UTF-8", qb::kLangEnglish);
    const struct {
        ErrorCode code;
        const char* text;
    } cases[] = {
        {err::kFileNotFound, "The file does not exist."},
        {err::kNeedPassword, "This document needs a password to be opened."},
        {err::kPageOutOfRange, "The page number is out of range."},
        {err::kDiskFull, "The disk is full."},
        {err::kFileReadOnly, "The file is read-only."},
        {err::kNotPdf, "The file is not a PDF document or is damaged and could not be repaired."},
        {0x7F7F7F7F, "An unknown error occurred."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorText(c.code, 512), c.text);
}

// The length counts the terminating NUL: 5 leaves room for four characters, "The ", 18 just fits
// the 17-character sentence, and 17 drops its final period.
TEST(HostErrors, TextIsCutToTheGivenLengthIncludingTheNul) {
    HostSettings settings("UTF-8", qb::kLangEnglish);
    EXPECT_EQ(errorText(err::kDiskFull, 5), "The ");
    EXPECT_EQ(errorText(err::kDiskFull, 1), "");
    EXPECT_EQ(errorText(err::kDiskFull, 18), "The disk is full.");
    EXPECT_EQ(errorText(err::kDiskFull, 17), "The disk is full");
    // Size 0 is checked only through errorText's guard bytes, all eight of which must stay 0x7F.
    errorText(err::kDiskFull, 0); // writes nothing at all
}

// The same message under two code pages: in UTF-8 the bytes equal the literal, under CP932 they
// equal qb::ConvertText's conversion of it. The inner block ends the first HostSettings before the
// second one sets CP932.
TEST(HostErrors, JapaneseTextInTheHostCodePage) {
    const char* utf8 = "この文書を開くにはパスワードが必要です。";
    {
        HostSettings settings("UTF-8", qb::kLangJapanese);
        EXPECT_EQ(errorText(err::kNeedPassword, 512), utf8);
    }
    HostSettings settings("CP932", qb::kLangJapanese);
    std::string cp932 = *qb::ConvertText(utf8, "UTF-8", "CP932");
    EXPECT_EQ(errorText(err::kNeedPassword, 512), cp932);
    // Five bytes hold two double-byte characters and the NUL, never half a character.
    EXPECT_EQ(errorText(err::kNeedPassword, 6), cp932.substr(0, 4));
}

// guarded runs the lambda and returns the code that raise threw; currentErrorCode must afterwards
// report that same code.
TEST(HostErrors, CoreRaisesAndRemembersTheCode) {
    const CoreTable& core = HostTables().core;
    EXPECT_EQ(guarded([&] { core.raise(err::kBadParameter); }), err::kBadParameter);
    EXPECT_EQ(core.currentErrorCode(), err::kBadParameter);
}

// Interning the same string twice yields the same atom, atomGetString gives back the original
// text, and atomExistsForString is false for a string never interned.
TEST(HostCore, AtomsAndTableLookup) {
    const CoreTable& core = HostTables().core;
    ASAtom a = core.atomFromString("Brix-QBSupport");
    EXPECT_NE(a, kNullAtom);
    EXPECT_EQ(core.atomFromString("Brix-QBSupport"), a);
    EXPECT_STREQ(core.atomGetString(a), "Brix-QBSupport");
    EXPECT_FALSE(core.atomExistsForString("never interned here"));
    EXPECT_EQ(core.atomGetString(0xFFFE), nullptr);
    for (const TableName& t : kNamedTables) {
        ASAtom name = core.atomFromString(t.name);
        // The host may offer a later version than the plug-in asks for ("PDModel" adds drawing).
        ASUns32 offered = std::string(t.name) == qbapi::PDModelDrawTable::kName
                              ? qbapi::PDModelDrawTable::kVersion
                              : t.version;
        // Versions are probed in steps of 0x10000: the listed version, one step below it and the
        // highest offered are all served, but one step above the offered version gives nullptr.
        EXPECT_NE(core.getTable(name, t.version), nullptr) << t.name;
        EXPECT_NE(core.getTable(name, t.version - 0x10000), nullptr) << t.name;
        EXPECT_NE(core.getTable(name, offered), nullptr) << t.name;
        EXPECT_EQ(core.getTable(name, offered + 0x10000), nullptr) << t.name;
    }
    EXPECT_EQ(core.getTable(core.atomFromString("NoSuchTable"), 0x10000), nullptr);
}

// For each language, every code in kAllErrorCodes must differ from the unknown-code text and from
// every other code's text; set::insert returning false marks a shared text.
TEST(HostErrors, EveryCodeHasItsOwnTextInBothLanguages) {
    for (qb::LanguageId language : {qb::kLangEnglish, qb::kLangJapanese}) {
        HostSettings settings("UTF-8", language);
        std::string unknown = errorText(0x7F7F7F7F, 512);
        std::set<std::string> seen;
        for (ErrorCode code : qbtest::kAllErrorCodes) {
            std::string text = errorText(code, 512);
            EXPECT_NE(text, unknown) << std::hex << code;
            EXPECT_TRUE(seen.insert(text).second) << "shared text: " << text;
        }
    }
}
