// A multi-page image file read through the image library into a new document, one image page
// per image page, with the call's progress text and cancel marker honoured.
#pragma once

#include "call/reply_block.h"
#include "pdfhost/api/types.h"

#include <string>

namespace qbsupport {

// Binds the image library beside the plug-in (kept from the last import while unchanged), reads
// every page of the image (a multi-page TIFF, or a JPEG as one page) into a new document and
// lets the library close the image file. Null when the library, the image or a page fails, or
// the call was cancelled; a page that fails leaves a text naming it (counted from 1) in reply.
// With languages ("eng+jpn"; empty: none), each page also gets an invisible text layer of the
// words recognised on it (none for a page where nothing can be read); recognition runs on one
// worker per core beside the import. An engine that cannot start leaves a text saying so.
qbapi::PDDoc ImportImageFile(const char* imagePath, const std::string& languages, ReplyBlock reply);

} // namespace qbsupport
