// The page count and one page without reading the whole page tree: a descent from the root by
// /Count, as a viewer does. Only a path that checks out is taken: the root a /Pages node with no
// /Parent; every kid of a node on the path an indirect dictionary, named once in its /Kids, either
// a /Pages node (a /Kids array, an integer /Count >= 0) or a /Page, with /Parent naming that node;
// the kids' counts (1 a page) adding up to the node's; no node entered twice, none deeper than the
// tree walk leaves to qpdf. On such a path the answers are those of the whole tree's list. Anything
// else gives nothing, and the caller reads the whole tree (ReadPageTree).
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <optional>

namespace qbhost {

// The root's /Count, once its kids add up to it.
std::optional<std::size_t> CountByDescent(QPDF& qpdf);
// The page at index (0 <= index < the count by descent).
std::optional<QPDFObjectHandle> PageByDescent(QPDF& qpdf, std::size_t index);

} // namespace qbhost
