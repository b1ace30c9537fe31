// Shared pieces of the font tests: the host's font table and code page/language scopes.
#pragma once

#include "pdfhost/api/plugin_api.h"

#include <string>

namespace qbtest {

const qbapi::PDSysFontTable& FontTable();
// The system font whose PostScript name is psName; nullptr when it is not installed.
qbapi::PDSysFont SysFontByName(const std::string& psName);
std::string AtomText(qbapi::ASAtom atom);
// The error code an operation raised, 0 when it ran through.
template <class F> qbapi::ErrorCode CodeOf(F&& f) {
    return qbapi::guarded(f);
}
// Runs a shell command line and returns what it printed on stdout; status gets its exit code.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Sets the host code page and language for one test and puts them back afterwards.
class HostLocale {
public:
    HostLocale(const char* codePage, unsigned language);
    ~HostLocale();
    HostLocale(const HostLocale&) = delete;
    HostLocale& operator=(const HostLocale&) = delete;
};

} // namespace qbtest
