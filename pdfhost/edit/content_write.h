// Writing content lists as content-stream bytes.
#pragma once

#include "edit/pde_objects.h"

namespace qbhost::edit {

// A fixed value as a PDF number (at most four decimals, no trailing zeros).
void AppendFixed(std::string& out, qbapi::ASFixed value);
// A PDF name with its slash; bytes outside the regular characters as #xx.
void AppendName(std::string& out, const std::string& name);

void WriteList(const ContentList& list, std::string& out, ResourceNamer& names);

// Before the page's list is written: when new elements follow old content that leaves the
// graphics state changed or unbalanced, wraps that content in q ... Q (once: the wrapped
// content is balanced on every later commit). Closes a sequence the page left open.
void PrepareCommit(ContentList& top);

} // namespace qbhost::edit
