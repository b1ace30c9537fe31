// "PDFEditRead", "PDFEditWrite" and "PagePDEContent": a page's content as editable elements.
//
// Handles are reference counted. Every create function and acquirePageContent hand the caller
// one reference, which release (or releasePageContent) gives back. Handles read out of a content
// list or a container (contentGetElem, containerGetContent) are borrowed: valid while their owner
// holds them, never released by the caller. Adding an element to a content list makes the list
// hold it, so the caller may release its own reference right away.
#pragma once

#include "pdfhost/api/pde_image.h"
#include "pdfhost/api/pde_text.h"
#include "pdfhost/api/types.h"

namespace qbapi {

struct PDEObjectRec;
using PDEObject = PDEObjectRec*;
using PDEContent = PDEObject;
using PDEElement = PDEObject;
using PDEContainer = PDEObject;
using PDEPath = PDEObject;
using PDEColorSpace = PDEObject;
using PDEExtGState = PDEObject;

enum class PDEType : ASInt32 {
    Unknown = 0,
    Text = 1,
    Path = 2,
    Image = 3,       // an image XObject drawn with Do
    Form = 4,        // a form XObject drawn with Do
    InlineImage = 5, // BI ... ID ... EI
    Shading = 6,     // sh
    Container = 7,   // a marked-content sequence (BMC/BDC ... EMC)
    Place = 8,       // a marked point (MP/DP)
    Content = 20,
    ColorSpace = 21,
    ExtGState = 22,
};

// Insertion positions of contentAddElem besides an element index (insert after that element).
constexpr ASInt32 kPDEBeforeFirst = -1;
constexpr ASInt32 kPDEAfterLast = -2;

// Path data: an opcode followed by its operands, all ASFixed.
enum PDEPathOp : ASInt32 {
    kPDEMoveTo = 0,   // x y
    kPDELineTo = 1,   // x y
    kPDECurveTo = 2,  // x1 y1 x2 y2 x3 y3
    kPDECurveToV = 3, // x2 y2 x3 y3
    kPDECurveToY = 4, // x1 y1 x3 y3
    kPDERect = 5,     // x y width height
    kPDEClosePath = 6,
};

// Paint operations of a path; 0 paints nothing (n).
constexpr ASUns32 kPDEStroke = 0x1;
constexpr ASUns32 kPDEFill = 0x2;
constexpr ASUns32 kPDEEoFill = 0x4;

// Graphics state fields marked as set by the caller: written even when they hold the default.
constexpr ASUns32 kPDEFillCSpaceSet = 0x1;
constexpr ASUns32 kPDEStrokeCSpaceSet = 0x2;
constexpr ASUns32 kPDEDashSet = 0x4;
constexpr ASUns32 kPDELineCapSet = 0x8;
constexpr ASUns32 kPDELineJoinSet = 0x10;
constexpr ASUns32 kPDELineWidthSet = 0x20;
constexpr ASUns32 kPDEMiterLimitSet = 0x40;
constexpr ASUns32 kPDEFlatnessSet = 0x80;
constexpr ASUns32 kPDERenderIntentSet = 0x100;
constexpr ASUns32 kPDEExtGStateSet = 0x800;

constexpr ASInt32 kPDEMaxColorComps = 4;
constexpr ASInt32 kPDEMaxDashes = 10;

// A colour: its space (none means DeviceGray) and its components, fixed (an index of an
// Indexed space is a whole number).
struct PDEColorSpec {
    PDEColorSpace space;
    ASFixed value[kPDEMaxColorComps];
};

struct PDEDash {
    ASInt32 count; // 0 .. kPDEMaxDashes
    ASFixed phase;
    ASFixed dashes[kPDEMaxDashes];
};

// The graphics state of a new element. The colours are always written (a new element is drawn
// the same whatever precedes it); other fields when marked set or when not the PDF default.
struct PDEGraphicState {
    ASUns32 size; // sizeof(PDEGraphicState)
    PDEColorSpec fill;
    PDEColorSpec stroke;
    ASFixed lineWidth;
    ASFixed miterLimit;
    ASFixed flatness;
    ASInt32 lineCap;
    ASInt32 lineJoin;
    PDEDash dash;
    ASAtom renderIntent; // kNullAtom: none
    PDEExtGState extGState;
    ASUns32 wasSetFlags;
};

struct PDFEditReadTable {
    static constexpr const char* kName = "PDFEditRead";
    static constexpr ASUns32 kVersion = 0x50000;

    PDEType (*objectGetType)(PDEObject obj);
    ASInt32 (*contentGetNumElems)(PDEContent content);
    // Borrowed; raises kCosBadIndex outside 0 .. count - 1.
    PDEElement (*contentGetElem)(PDEContent content, ASInt32 index);
    // The marked-content tag; kNullAtom for a container without one.
    ASAtom (*containerGetMCTag)(PDEContainer container);
    // Borrowed; the list of the container's elements.
    PDEContent (*containerGetContent)(PDEContainer container);
    ASUns32 (*pathGetPaintOp)(PDEPath path);
    // Copies up to count ASFixed path data values; returns the full count.
    ASInt32 (*pathGetData)(PDEPath path, ASFixed* data, ASInt32 count);
    ASInt32 (*colorSpaceGetNumComps)(PDEColorSpace space);
    ASAtom (*colorSpaceGetName)(PDEColorSpace space);

    // Text elements (pde_text.h).
    PDETextGetNumRunsProc textGetNumRuns;
    PDETextRunGetMatrixProc textRunGetMatrix;
    PDETextRunGetBBoxProc textRunGetBBox;
    PDETextRunGetTextProc textRunGetText;
    PDETextRunGetFontProc textRunGetFont;
};

struct PDFEditWriteTable {
    static constexpr const char* kName = "PDFEditWrite";
    static constexpr ASUns32 kVersion = 0x50000;

    // One reference fewer; the object goes when nobody holds it.
    void (*release)(PDEObject obj);
    void (*acquire)(PDEObject obj);

    PDEContent (*contentCreate)();
    // Inserts after the element at afterIndex, or at kPDEBeforeFirst / kPDEAfterLast.
    void (*contentAddElem)(PDEContent content, ASInt32 afterIndex, PDEElement elem);
    void (*contentRemoveElem)(PDEContent content, ASInt32 index);

    // A marked-content sequence: BMC without properties, BDC with them (inline, or through the
    // page's /Properties resources when not inline).
    PDEContainer (*containerCreate)(ASAtom tag, CosObj properties, ASBool isInline);
    // The container holds the list from now on (the caller keeps its own reference).
    void (*containerSetContent)(PDEContainer container, PDEContent content);

    PDEPath (*pathCreate)();
    void (*pathSetData)(PDEPath path, const ASFixed* data, ASInt32 count);
    void (*pathSetPaintOp)(PDEPath path, ASUns32 op);
    // Gives a new element its graphics state; the spaces and extended state are held by it.
    void (*elementSetGState)(PDEElement elem, const PDEGraphicState* state);

    // "DeviceRGB", "DeviceGray" or "DeviceCMYK".
    PDEColorSpace (*colorSpaceCreateFromName)(ASAtom name);
    // An Indexed space on base: hiVal + 1 entries of the base's component count in lookup.
    PDEColorSpace (*colorSpaceCreateIndexed)(CosDoc doc, PDEColorSpace base, ASInt32 hiVal,
                                             const unsigned char* lookup, ASInt32 lookupLength);
    // The Cos form of the space (a name or an array) for image dictionaries.
    CosObj (*colorSpaceGetCosObj)(CosDoc doc, PDEColorSpace space);

    // A new /ExtGState dictionary in doc; opacities are fixed 0 .. 1.
    PDEExtGState (*extGStateCreateNew)(CosDoc doc);
    void (*extGStateSetOpacityFill)(PDEExtGState state, ASFixed opacity);
    void (*extGStateSetOpacityStroke)(PDEExtGState state, ASFixed opacity);
    CosObj (*extGStateGetCosObj)(PDEExtGState state);

    // An image element from samples, one filter and a matrix (pde_image.h).
    PDEImageCreateProc imageCreate;
    // An image element drawing an image XObject the caller built in the document (a stream
    // with /Subtype /Image); elements built from the same stream share it.
    PDEImage (*imageCreateFromCosObj)(CosObj xobject, const ASFixedMatrix* matrix);

    // Text elements: runs of host text in a font (pde_text.h).
    PDETextCreateProc textCreate;
    PDETextAddProc textAdd;
    PDETextRunSetMatrixProc textRunSetMatrix;
};

struct PagePDEContentTable {
    static constexpr const char* kName = "PagePDEContent";
    static constexpr ASUns32 kVersion = 0x40000;

    // The page's content, parsed once and kept while the document is open; each acquire must
    // be paired with a releasePageContent. The handle is borrowed from the page.
    PDEContent (*acquirePageContent)(PDPage page, ExtensionID self);
    void (*releasePageContent)(PDPage page, ExtensionID self);
    // Writes the content back as the page's single content stream, with the resources of new
    // elements added to the page under fresh names.
    void (*setPageContent)(PDPage page, ExtensionID self);
};

} // namespace qbapi
