// Image elements of page content: an image XObject built from samples, drawn with a matrix.
// Part of the "PDFEditWrite" table (entry imageCreate).
#pragma once

#include "pdfhost/api/types.h"

namespace qbapi {

// Declared fully in pdf_edit.h, which includes this header for its table.
struct PDEObjectRec;
struct PDEColorSpec;
using PDEImage = PDEObjectRec*;

// Two decode values for each of at most four colour components.
constexpr ASInt32 kPDEImageMaxDecode = 8;

// Attribute flags. Only external images (image XObjects drawn with Do) are built.
constexpr ASUns32 kPDEImageExternal = 0x1;

struct PDEImageAttrs {
    ASUns32 flags; // kPDEImageExternal
    ASInt32 width; // samples per row
    ASInt32 height;
    ASInt32 bitsPerComponent; // 1, 2, 4, 8 or 16
    ASBool hasDecode;
    ASFixed decode[kPDEImageMaxDecode]; // two values per component when hasDecode
    ASAtom intent;                      // kNullAtom: none
};

// One filter: its name ("CCITTFaxDecode", "FlateDecode", "DCTDecode"), the dictionary that
// steers the encoder (DCT: QFactor, HSamples, VSamples; null for defaults) and the one stored
// as /DecodeParms (null for none).
struct PDEFilterSpec {
    CosObj encodeParms;
    CosObj decodeParms;
    ASAtom name;
};

// No filter (numFilters 0) or exactly one.
struct PDEFilterArray {
    ASInt32 numFilters;
    PDEFilterSpec entries[1];
};

// imageCreate flags: the data are already encoded with the filter and are stored as they are.
constexpr ASUns32 kPDEImageEncodedData = 0x2;

// A new image element of doc. The samples come from dataStm, or from data when dataStm is
// null: rows top first, each (width × components × bits + 7) ÷ 8 bytes, height rows (with
// kPDEImageEncodedData, encodedLength bytes as stored). They are read and encoded before the
// call returns, so the caller may free them then. colorValue is unused (no stencil masks).
using PDEImageCreateProc = PDEImage (*)(CosDoc doc, const PDEImageAttrs* attrs, ASUns32 attrsSize,
                                        const ASFixedMatrix* matrix, ASUns32 flags,
                                        PDEObjectRec* colorSpace, const PDEColorSpec* colorValue,
                                        const PDEFilterArray* filters, ASStm dataStm,
                                        const unsigned char* data, ASInt32 encodedLength);

} // namespace qbapi
