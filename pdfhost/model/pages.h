// Page handles and the page tree: count, acquire, create, insert, delete, move.
#pragma once

#include "model/document.h"

namespace qbhost {

qbapi::ASInt32 PageCount(qbapi::PDDoc doc);
qbapi::PDPage AcquirePage(qbapi::PDDoc doc, qbapi::ASInt32 index);
void ReleasePage(qbapi::PDPage page);
// Zero-based position of the page in its document; -1 when it is no longer in the tree.
qbapi::ASInt32 PageNumber(qbapi::PDPage page);
qbapi::PDPage CreatePage(qbapi::PDDoc doc, qbapi::ASInt32 afterPage, qbapi::ASFixedRect mediaBox);
void InsertPages(qbapi::PDDoc doc, qbapi::ASInt32 afterPage, qbapi::PDDoc source,
                 qbapi::ASInt32 firstPage, qbapi::ASInt32 pageCount, qbapi::ASUns16 flags);
void DeletePages(qbapi::PDDoc doc, qbapi::ASInt32 firstPage, qbapi::ASInt32 lastPage);
void MovePage(qbapi::PDDoc doc, qbapi::ASInt32 afterPage, qbapi::ASInt32 pageToMove);

// Bookmarks and article threads of source appended to doc (pages.cpp's insert uses these).
void AppendOutlines(DocState& target, DocState& source);
void AppendThreads(DocState& target, DocState& source);

} // namespace qbhost
