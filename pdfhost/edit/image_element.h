// Image elements: an image XObject of the document, drawn self-contained with its matrix.
#pragma once

#include "edit/pde_objects.h"
#include "pdfhost/api/pde_image.h"
#include "pdfhost/api/pdf_edit.h"

#include <optional>

namespace qbhost::edit {

class NewImage : public Element {
public:
    NewImage() : Element(qbapi::PDEType::Image) {}
    QPDFObjectHandle xobject;
    qbapi::ASFixedMatrix matrix{};
    // Written before the matrix when the caller gave one (opacity through /ExtGState, say).
    std::optional<GState> gstate;
    // q [state] matrix cm /Name Do Q, with the XObject named in the page's resources.
    void write(std::string& out, ResourceNamer& names) const override;
};

// The body of the table entry imageCreate (see pde_image.h); raises HostError.
qbapi::PDEImage CreateImageElement(qbapi::CosDoc doc, const qbapi::PDEImageAttrs* attrs,
                                   qbapi::ASUns32 attrsSize, const qbapi::ASFixedMatrix* matrix,
                                   qbapi::ASUns32 flags, qbapi::PDEColorSpace colorSpace,
                                   const qbapi::PDEColorSpec* colorValue,
                                   const qbapi::PDEFilterArray* filters, qbapi::ASStm dataStm,
                                   const unsigned char* data, qbapi::ASInt32 encodedLength);

// The body of the table entry imageCreateFromCosObj; raises HostError.
qbapi::PDEImage CreateImageElementFromCos(qbapi::CosObj xobject,
                                          const qbapi::ASFixedMatrix* matrix);

} // namespace qbhost::edit
