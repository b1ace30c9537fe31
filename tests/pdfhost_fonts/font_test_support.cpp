/*
 * Gives the font tests the host's font table, fetched once and then reused, along with a search of
 * its system fonts by PostScript name, atom text, a shell runner that captures stdout and exit
 * status, and a scope that sets the host code page and language. Every font helper goes through
 * FontTable.
 */
#include "font_test_support.h"

#include "core/atoms.h"
#include "core/tables.h"
#include "platform/code_page.h"
#include "platform/string_resources.h"

#include <cstdio>
#include <sys/wait.h>

namespace qbtest {

const qbapi::PDSysFontTable& FontTable() {
    // The lambda runs only on the first call; it registers the host tables and then looks up the
    // font table by name and version.
    static const qbapi::PDSysFontTable* table = [] {
        qbhost::RegisterHostTables();
        return static_cast<const qbapi::PDSysFontTable*>(
            qbhost::LookupTable(qbapi::PDSysFontTable::kName, qbapi::PDSysFontTable::kVersion));
    }();
    return *table;
}

namespace {
struct Find {
    std::string psName;
    qbapi::PDSysFont found = nullptr;
};
} // namespace

qbapi::PDSysFont SysFontByName(const std::string& psName) {
    Find find{psName};
    FontTable().enumSysFonts(
        [](qbapi::PDSysFont font, void* data) -> qbapi::ASBool {
            auto* f = static_cast<Find*>(data);
            qbapi::PDEFontAttrs attrs{};
            FontTable().sysFontGetAttrs(font, &attrs, sizeof(attrs));
            if (AtomText(attrs.psName) != f->psName)
                return true;
            f->found = font;
            return false;
        },
        &find);
    return find.found;
}

std::string AtomText(qbapi::ASAtom atom) {
    const char* text = qbhost::AtomGetString(atom);
    return text ? text : "";
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

HostLocale::HostLocale(const char* codePage, unsigned language) {
    qb::SetHostCodePage(codePage);
    qb::SetUserLanguage(static_cast<qb::LanguageId>(language));
}

HostLocale::~HostLocale() {
    qb::SetHostCodePage("UTF-8");
    qb::SetUserLanguage(qb::kLangEnglish);
}

} // namespace qbtest
