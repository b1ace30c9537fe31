// A page's editable content: parsed once, kept while the document is open, written on commit.
#pragma once

#include "edit/pde_objects.h"
#include "model/document.h"

namespace qbhost::edit {

// Each acquire is paired with a release. The list stays with the page while its document is
// open, so an acquire after a commit reads no bytes again.
ContentList& AcquirePageContent(qbapi::PDPage page);
void ReleasePageContent(qbapi::PDPage page);
// Writes the acquired content as the page's one content stream. Raises kBadParameter when the
// content is not acquired.
void CommitPageContent(qbapi::PDPage page);

} // namespace qbhost::edit
