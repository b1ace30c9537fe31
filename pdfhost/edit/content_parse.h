// Reading a page's content-stream bytes into a content list.
#pragma once

#include "edit/pde_objects.h"

namespace qbhost::edit {

// Never fails on odd content: what it cannot read as an element stays as state bytes.
// resources (the page's, may be null) tell image XObjects from forms.
ContentPtr ParseContent(const std::string& bytes, QPDFObjectHandle resources);

} // namespace qbhost::edit
