// Reading a document's whole page tree, when a caller first needs the list of its pages.
#pragma once

#include "model/document.h"

#include <cstddef>

namespace qbhost {

// Far deeper than a balanced tree of any real size; qpdf walks no deeper tree itself. Nodes on the
// way down, the root included.
constexpr std::size_t kPageTreeDepthLimit = 64;

// Makes the document's pages readable by qpdf, whose own walk recurses once per level and refuses
// a tree that names one of its nodes twice. A tree like that (a kid pointing back up, a node
// shared), or one far deeper than any balanced tree, is rebuilt one level deep under its root with
// the pages it holds, in order; one whose nodes hold no page at all gets the file's page objects.
// Raises kBadPageTree when the tree cannot be read, or needs repair and repair is off. Callers
// go through AllPages (document.h), which reads the tree once.
void ReadPageTree(DocState& state, bool repair);

} // namespace qbhost
