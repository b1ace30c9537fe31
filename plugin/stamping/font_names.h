// The font names the application may offer for text stamps: the system fonts the host lists,
// filtered and kept for the process.
#pragma once

#include "pdfhost/api/pd_sys_font.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qbsupport {

// The process-wide list of system font names, filled by the first command 2056 that finds it
// empty and kept until unload. Names are unique (exact comparison) and in the order found.
class FontNameList {
public:
    static constexpr std::size_t kNameField = 516; // bytes of a node's name, NUL included

    static FontNameList& Instance();
    // Appends name, cut at a character boundary to fit a node, unless already listed.
    void Append(const char* name);
    bool Empty() const { return names_.empty(); }
    const std::vector<std::string>& Names() const { return names_; }
    // At unload (and between tests).
    void Clear() { names_.clear(); }

private:
    std::vector<std::string> names_;
};

// Enumeration callback that fills FontNameList; false stops the enumeration.
qbapi::ASBool CollectFontName(qbapi::PDSysFont sysFont, void* clientData);

} // namespace qbsupport
