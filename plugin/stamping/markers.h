// Stamp markers: the tagged marked-content sequences that record what the plug-in drew on a
// page, found, added and removed at the top level of the page's content only.
#pragma once

#include "host/host_handles.h"

#include <vector>

namespace qbsupport {

// Tags of the sequences the plug-in writes.
constexpr const char* kTagPageNumber = "Korv_pagenum";
constexpr const char* kTagBlankPage = "Korv_BP_WHITEPAGE";

// True when the content has a top-level sequence tagged `tag` (exact, case-sensitive).
bool PageHasMarker(qbapi::PDEContent content, qbapi::ASAtom tag);
// The same for a page: acquires its content and releases it. Raises the host's error.
bool PageHasMarker(qbapi::PDPage page, const char* tag);

// Removes every top-level sequence whose tag is in `tags`, committing after each removal and
// reading the content afresh. An empty set, or a page without such sequences, is left alone
// (nothing is committed). Raises the host's error.
void RemoveMarkers(qbapi::PDPage page, const std::vector<qbapi::ASAtom>& tags);

// Where a stamp goes in the content (not the alignment of a text, StampPosition).
enum class StampPlace { AfterLast, BeforeFirst };

// Wraps the elements in a new sequence tagged `tag` and inserts it into the content. The
// caller commits. Returns the new container (the caller's reference). Raises the host's error.
PdeRef AddMarkedStamp(qbapi::PDEContent content, const char* tag,
                      const std::vector<qbapi::PDEElement>& elements, StampPlace position);

} // namespace qbsupport
