// Invisible text layers on the pages of a new document: the words recognised on a page's image
// written as text that is never drawn, so that the page can be searched, selected and copied.
#pragma once

#include "pdfhost/api/plugin_api.h"
#include "recognition/recognised_page.h"

namespace qbsupport {

// The font every text layer of one document shares, built at the first page that needs it.
class TextLayerFont {
public:
    // Raises the host's error.
    qbapi::CosObj Get(qbapi::CosDoc doc);

private:
    qbapi::CosObj font_ = nullptr;
};

// Adds the words to page pageIndex of doc, whose image is imageWidth × imageHeight pixels and
// fills the page. Nothing is added for a page without words. Raises the host's error.
void AddTextLayer(qbapi::PDDoc doc, int32_t pageIndex, const RecognisedWords& words,
                  uint32_t imageWidth, uint32_t imageHeight, TextLayerFont& font);

} // namespace qbsupport
