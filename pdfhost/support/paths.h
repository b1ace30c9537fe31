// Path names and the one file system the host offers.
#pragma once

#include "pdfhost/api/types.h"

#include <string>

struct qbapi::ASPathNameRec {
    std::string path;
};

struct qbapi::ASFileSysRec {
    const char* name;
};

namespace qbhost {

qbapi::ASFileSys DefaultFileSys();
// Raises kBadParameter for a null path or a file system that is not the host's.
const std::string& PathText(qbapi::ASFileSys fileSys, qbapi::ASPathName path);

} // namespace qbhost
