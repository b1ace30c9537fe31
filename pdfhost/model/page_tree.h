// Reading a document's page tree when it opens.
#pragma once

#include "model/document.h"

namespace qbhost {

// Makes the document's pages readable by qpdf, whose own walk recurses once per level and refuses
// a tree that names one of its nodes twice. A tree like that (a kid pointing back up, a node
// shared), or one far deeper than any balanced tree, is rebuilt one level deep under its root with
// the pages it holds, in order; one whose nodes hold no page at all gets the file's page objects.
// Raises kBadPageTree when the tree cannot be read, or needs repair and repair is off.
void ReadPageTree(DocState& state, bool repair);

} // namespace qbhost
