// What stands behind the PDE handles: content lists, parsed and new elements, colour spaces and
// extended graphics states.
#pragma once

#include "core/error_text.h"
#include "pdfhost/api/pdf_edit.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <string>
#include <vector>

namespace qbhost::edit {

// Hands out a resource name of the page for obj, adding obj under a fresh name when needed.
class ResourceNamer {
public:
    virtual ~ResourceNamer() = default;
    // category is "/ExtGState", "/ColorSpace", "/Properties", "/XObject" or "/Font".
    virtual std::string nameFor(const char* category, QPDFObjectHandle obj) = 0;
};

} // namespace qbhost::edit

// Objects live in shared_ptrs; a handle given to a plug-in holds the object through keep while
// handleRefs is above zero.
struct qbapi::PDEObjectRec : std::enable_shared_from_this<qbapi::PDEObjectRec> {
    explicit PDEObjectRec(qbapi::PDEType t) : type(t) {}
    virtual ~PDEObjectRec() = default;
    PDEObjectRec(const PDEObjectRec&) = delete;
    PDEObjectRec& operator=(const PDEObjectRec&) = delete;

    const qbapi::PDEType type;
    int handleRefs = 0;
    std::shared_ptr<PDEObjectRec> keep;
};

namespace qbhost::edit {

using ObjectPtr = std::shared_ptr<qbapi::PDEObjectRec>;

// Gives the caller one reference to obj and answers its handle.
qbapi::PDEObject GiveHandle(const ObjectPtr& obj);
void AddHandleRef(qbapi::PDEObject obj);
void ReleaseHandle(qbapi::PDEObject obj);

// State-operator classes recorded for each parsed item, one character per operator that
// matters: 'q' save, 'Q' restore, 'c' changes the graphics or text state.
using StateTrace = std::string;

class Element : public qbapi::PDEObjectRec {
public:
    using PDEObjectRec::PDEObjectRec;
    // Appends the element's content-stream form.
    virtual void write(std::string& out, ResourceNamer& names) const = 0;
    // True for elements read from the page; their tokens go back unchanged.
    virtual bool fromSource() const { return false; }
    virtual const StateTrace& trace() const;
};

using ElementPtr = std::shared_ptr<Element>;

// One entry of a content list: an element, or a run of state operators kept as their bytes.
struct Item {
    ElementPtr element;
    std::string raw; // state operators (element == nullptr)
    StateTrace trace;
};

class ContentList : public qbapi::PDEObjectRec {
public:
    ContentList() : PDEObjectRec(qbapi::PDEType::Content) {}
    std::vector<Item> items;

    qbapi::ASInt32 elementCount() const;
    // Position in items of element index; raises kCosBadIndex when out of range.
    size_t itemOfElement(qbapi::ASInt32 index) const;
    const ElementPtr& element(qbapi::ASInt32 index) const;
    void insertAfter(qbapi::ASInt32 afterIndex, ElementPtr element);
    void remove(qbapi::ASInt32 index);
    void changed() { indexValid_ = false; }

private:
    void reindex() const;
    mutable std::vector<size_t> index_;
    mutable bool indexValid_ = false;
};

using ContentPtr = std::shared_ptr<ContentList>;

// An element read from the page: its exact bytes.
class SourceElement : public Element {
public:
    SourceElement(qbapi::PDEType t, std::string raw, StateTrace trace)
        : Element(t), raw_(std::move(raw)), trace_(std::move(trace)) {}
    void write(std::string& out, ResourceNamer&) const override;
    bool fromSource() const override { return true; }
    const StateTrace& trace() const override { return trace_; }

private:
    std::string raw_;
    StateTrace trace_;
};

// A marked-content sequence. Read from the page it keeps its opening bytes; a new one builds
// them from its tag and properties.
class Container : public Element {
public:
    Container() : Element(qbapi::PDEType::Container), content(std::make_shared<ContentList>()) {}
    qbapi::ASAtom tag = qbapi::kNullAtom;
    std::string tagName;         // the tag as stored (without the slash)
    std::string sourceOpen;      // the BMC/BDC statement as read; empty for a new container
    QPDFObjectHandle properties; // new containers: null, or the property dictionary
    bool isInline = false;
    bool closed = true; // false for a sequence the page never ended with EMC
    ContentPtr content;

    void write(std::string& out, ResourceNamer& names) const override;
    bool fromSource() const override { return !sourceOpen.empty(); }
};

// A colour space: a device family, or Indexed with its Cos array.
class ColorSpace : public qbapi::PDEObjectRec {
public:
    ColorSpace() : PDEObjectRec(qbapi::PDEType::ColorSpace) {}
    std::string family; // "DeviceRGB", "DeviceGray", "DeviceCMYK" or "Indexed"
    int comps = 1;
    QPDFObjectHandle indexed; // indirect [/Indexed base hival lookup]
};

class ExtGState : public qbapi::PDEObjectRec {
public:
    ExtGState() : PDEObjectRec(qbapi::PDEType::ExtGState) {}
    QPDFObjectHandle dict; // indirect /ExtGState dictionary
    qbapi::CosObj cos = nullptr;
};

// The graphics state of a new element, with its spaces and extended state held.
struct GState {
    qbapi::PDEGraphicState fields{};
    std::shared_ptr<ColorSpace> fillSpace, strokeSpace;
    std::shared_ptr<ExtGState> extGState;
};

// A path built by a plug-in.
class NewPath : public Element {
public:
    NewPath() : Element(qbapi::PDEType::Path) {}
    std::vector<qbapi::ASFixed> data;
    qbapi::ASUns32 paintOp = 0;
    GState gstate;
    void write(std::string& out, ResourceNamer& names) const override;
};

// The object behind a handle, checked to be of class T; raises kBadParameter otherwise.
template <class T> T& As(qbapi::PDEObject obj) {
    T* object = obj ? dynamic_cast<T*>(obj) : nullptr;
    if (object == nullptr)
        Raise(qbapi::err::kBadParameter);
    return *object;
}

} // namespace qbhost::edit
