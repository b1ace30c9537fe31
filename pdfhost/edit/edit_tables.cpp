// The "PDFEditRead", "PDFEditWrite" and "PagePDEContent" tables.
#include "core/atoms.h"
#include "core/tables.h"
#include "core/translate.h"
#include "edit/gstate_write.h"
#include "edit/image_element.h"
#include "edit/page_content.h"
#include "edit/text_procs.h"
#include "model/document.h"

#include <cstring>

namespace qbhost {
namespace edit {
namespace {

using namespace qbapi;

// A null object raises kBadParameter; otherwise the type the object was built with is returned.
PDEType objectGetType(PDEObject obj) {
    if (obj == nullptr)
        Raise(err::kBadParameter);
    return obj->type;
}

ASInt32 contentGetNumElems(PDEContent content) {
    return As<ContentList>(content).elementCount();
}

// The element comes back borrowed: get() adds no reference, so the pointer stays valid only while
// the list or another handle still owns it.
PDEElement contentGetElem(PDEContent content, ASInt32 index) {
    return As<ContentList>(content).element(index).get();
}

ASAtom containerGetMCTag(PDEContainer container) {
    return As<Container>(container).tag;
}

PDEContent containerGetContent(PDEContainer container) {
    return As<Container>(container).content.get();
}

ASUns32 pathGetPaintOp(PDEPath path) {
    return As<NewPath>(path).paintOp;
}

// Copies at most count values but returns the full length, so a caller can pass null data to learn
// the size first; with 10 stored values and count 4, four are copied and 10 is returned.
ASInt32 pathGetData(PDEPath path, ASFixed* data, ASInt32 count) {
    const auto& values = As<NewPath>(path).data;
    for (ASInt32 i = 0; data && i < count && static_cast<size_t>(i) < values.size(); ++i)
        data[i] = values[static_cast<size_t>(i)];
    return static_cast<ASInt32>(values.size());
}

ASInt32 colorSpaceGetNumComps(PDEColorSpace space) {
    return As<ColorSpace>(space).comps;
}

// The family string becomes the atom, so an indexed space reports Indexed and not its base.
ASAtom colorSpaceGetName(PDEColorSpace space) {
    return AtomFromString(As<ColorSpace>(space).family.c_str());
}

void release(PDEObject obj) {
    ReleaseHandle(obj);
}

void acquire(PDEObject obj) {
    AddHandleRef(obj);
}

PDEContent contentCreate() {
    return GiveHandle(std::make_shared<ContentList>());
}

// Checks that the handle is an Element, then recovers the shared_ptr that owns it, so a list
// holding it shares ownership with the caller's handle instead of taking it over.
ElementPtr elementPtr(PDEElement elem) {
    As<Element>(elem);
    return std::static_pointer_cast<Element>(elem->shared_from_this());
}

void contentAddElem(PDEContent content, ASInt32 afterIndex, PDEElement elem) {
    As<ContentList>(content).insertAfter(afterIndex, elementPtr(elem));
}

void contentRemoveElem(PDEContent content, ASInt32 index) {
    As<ContentList>(content).remove(index);
}

// The tag needs a string because Container::write emits tagName. Properties are optional but must
// be a dictionary; with them, isInline decides whether the dictionary is written inline before BDC
// or named under /Properties, and without them BMC is written.
PDEContainer containerCreate(ASAtom tag, CosObj properties, ASBool isInline) {
    const char* name = AtomGetString(tag);
    if (name == nullptr)
        Raise(err::kBadParameter);
    auto container = std::make_shared<Container>();
    container->tag = tag;
    container->tagName = name;
    if (properties != nullptr) {
        if (!properties->object.isDictionary())
            Raise(err::kCosBadType);
        container->properties = properties->object;
    }
    container->isInline = isInline;
    return GiveHandle(container);
}

// Replaces the container's whole list with one shared with the caller's content handle, so later
// edits through either handle are seen by both.
void containerSetContent(PDEContainer container, PDEContent content) {
    Container& target = As<Container>(container);
    As<ContentList>(content);
    target.content = std::static_pointer_cast<ContentList>(content->shared_from_this());
}

PDEPath pathCreate() {
    return GiveHandle(std::make_shared<NewPath>());
}

// A count of 0 with null data passes, since ValidPathData then sees no opcodes. Otherwise every
// opcode must bring all its operands: m x y l x y (count 6) is accepted, while count 5 fails
// because the l's operands would run past the end.
void pathSetData(PDEPath path, const ASFixed* data, ASInt32 count) {
    NewPath& target = As<NewPath>(path);
    if (count < 0 || (count > 0 && data == nullptr) ||
        !ValidPathData(data, static_cast<size_t>(count)))
        Raise(err::kBadParameter);
    target.data.assign(data, data + count);
}

void pathSetPaintOp(PDEPath path, ASUns32 op) {
    As<NewPath>(path).paintOp = op;
}

// Null stays null; any other handle must be of type T and is shared rather than copied.
template <class T> std::shared_ptr<T> optionalPtr(PDEObject obj) {
    if (obj == nullptr)
        return nullptr;
    As<T>(obj);
    return std::static_pointer_cast<T>(obj->shared_from_this());
}

// The graphics state a new path or image element carries.
GState& gstateOf(PDEElement elem) {
    // For an image, the optional state is emplaced fresh, discarding any earlier one; every other
    // element must be a NewPath, whose state is always present.
    if (auto* image = elem ? dynamic_cast<NewImage*>(elem) : nullptr)
        return image->gstate.emplace();
    return As<NewPath>(elem).gstate;
}

// The element is resolved before the state is checked, so a wrong element type fails first. Dash
// counts outside 0..kPDEMaxDashes are refused before WriteGState reads them. Colour spaces and the
// ExtGState are held by shared pointer, so they outlive the caller's own handles.
void elementSetGState(PDEElement elem, const PDEGraphicState* state) {
    GState& target = gstateOf(elem);
    if (state == nullptr || state->size < sizeof(PDEGraphicState) || state->dash.count < 0 ||
        state->dash.count > kPDEMaxDashes)
        Raise(err::kBadParameter);
    GState gstate;
    gstate.fields = *state;
    gstate.fillSpace = optionalPtr<ColorSpace>(state->fill.space);
    gstate.strokeSpace = optionalPtr<ColorSpace>(state->stroke.space);
    gstate.extGState = optionalPtr<ExtGState>(state->extGState);
    target = std::move(gstate);
}

// Only the three device families are known, with 3, 1 and 4 components; any other name, or an atom
// without a string, raises kBadParameter.
PDEColorSpace colorSpaceCreateFromName(ASAtom name) {
    const char* text = AtomGetString(name);
    static const std::pair<const char*, int> kFamilies[] = {
        {"DeviceRGB", 3}, {"DeviceGray", 1}, {"DeviceCMYK", 4}};
    for (const auto& [family, comps] : kFamilies) {
        if (text && std::strcmp(text, family) == 0) {
            auto space = std::make_shared<ColorSpace>();
            space->family = family;
            space->comps = comps;
            return GiveHandle(space);
        }
    }
    Raise(err::kBadParameter);
}

// The lookup must hold one entry of base components per index: an RGB base with hiVal 15 needs 16
// × 3 = 48 bytes. The space is stored in doc as an indirect [/Indexed /base hiVal (lookup)] array.
// It reports one component because each sample is a single index.
PDEColorSpace colorSpaceCreateIndexed(CosDoc doc, PDEColorSpace base, ASInt32 hiVal,
                                      const unsigned char* lookup, ASInt32 lookupLength) {
    ColorSpace& baseSpace = As<ColorSpace>(base);
    if (doc == nullptr || baseSpace.family == "Indexed" || hiVal < 0 || hiVal > 255 ||
        lookup == nullptr || lookupLength != (hiVal + 1) * baseSpace.comps)
        Raise(err::kBadParameter);
    QPDF& qpdf = *doc->state->qpdf;
    auto space = std::make_shared<ColorSpace>();
    space->family = "Indexed";
    space->comps = 1;
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    array.appendItem(QPDFObjectHandle::newName("/Indexed"));
    array.appendItem(QPDFObjectHandle::newName("/" + baseSpace.family));
    array.appendItem(QPDFObjectHandle::newInteger(hiVal));
    array.appendItem(QPDFObjectHandle::newString(
        std::string(reinterpret_cast<const char*>(lookup), static_cast<size_t>(lookupLength))));
    space->indexed = qpdf.makeIndirectObject(array);
    return GiveHandle(space);
}

// An indexed space gives back its indirect array; a device family gives a new name object, such as
// /DeviceRGB.
CosObj colorSpaceGetCosObj(CosDoc doc, PDEColorSpace space) {
    ColorSpace& source = As<ColorSpace>(space);
    if (doc == nullptr)
        Raise(err::kBadParameter);
    if (source.family == "Indexed")
        return doc->state->wrap(source.indexed);
    return doc->state->wrap(QPDFObjectHandle::newName("/" + source.family));
}

// The dictionary is made indirect at once and its Cos wrapper is kept, so extGStateGetCosObj hands
// out the same object every time and the opacity setters change it in place.
PDEExtGState extGStateCreateNew(CosDoc doc) {
    if (doc == nullptr)
        Raise(err::kBadParameter);
    auto state = std::make_shared<ExtGState>();
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    state->dict = doc->state->qpdf->makeIndirectObject(dict);
    state->cos = doc->state->wrap(state->dict);
    return GiveHandle(state);
}

// Opacity runs from 0 to kFixedOne and is stored as a real with four decimals, so 32768 becomes
// 0.5; setting it again replaces the key.
void setOpacity(PDEExtGState state, ASFixed opacity, const char* key) {
    ExtGState& target = As<ExtGState>(state);
    if (opacity < 0 || opacity > kFixedOne)
        Raise(err::kBadParameter);
    target.dict.replaceKey(key, QPDFObjectHandle::newReal(opacity / 65536.0, 4));
}

void extGStateSetOpacityFill(PDEExtGState state, ASFixed opacity) {
    setOpacity(state, opacity, "/ca");
}

void extGStateSetOpacityStroke(PDEExtGState state, ASFixed opacity) {
    setOpacity(state, opacity, "/CA");
}

CosObj extGStateGetCosObj(PDEExtGState state) {
    return As<ExtGState>(state).cos;
}

// Returns the page's cached list, read from its streams on first use or when /Contents has
// changed; each call raises the acquire count.
PDEContent acquirePageContent(PDPage page, ExtensionID) {
    return &AcquirePageContent(page);
}

void releasePageContent(PDPage page, ExtensionID) {
    ReleasePageContent(page);
}

// Raises kBadParameter unless the page's content is currently acquired, so acquirePageContent must
// come first.
void setPageContent(PDPage page, ExtensionID) {
    CommitPageContent(page);
}

// The table starts zeroed by t{}, so entries not set here or by SetTextReadEntries stay null.
PDFEditReadTable readTable() {
    PDFEditReadTable t{};
    t.objectGetType = Guarded<objectGetType>::call;
    t.contentGetNumElems = Guarded<contentGetNumElems>::call;
    t.contentGetElem = Guarded<contentGetElem>::call;
    t.containerGetMCTag = Guarded<containerGetMCTag>::call;
    t.containerGetContent = Guarded<containerGetContent>::call;
    t.pathGetPaintOp = Guarded<pathGetPaintOp>::call;
    t.pathGetData = Guarded<pathGetData>::call;
    t.colorSpaceGetNumComps = Guarded<colorSpaceGetNumComps>::call;
    t.colorSpaceGetName = Guarded<colorSpaceGetName>::call;
    SetTextReadEntries(t);
    return t;
}

PDFEditWriteTable writeTable() {
    PDFEditWriteTable t{};
    t.release = Guarded<release>::call;
    t.acquire = Guarded<acquire>::call;
    t.contentCreate = Guarded<contentCreate>::call;
    t.contentAddElem = Guarded<contentAddElem>::call;
    t.contentRemoveElem = Guarded<contentRemoveElem>::call;
    t.containerCreate = Guarded<containerCreate>::call;
    t.containerSetContent = Guarded<containerSetContent>::call;
    t.pathCreate = Guarded<pathCreate>::call;
    t.pathSetData = Guarded<pathSetData>::call;
    t.pathSetPaintOp = Guarded<pathSetPaintOp>::call;
    t.elementSetGState = Guarded<elementSetGState>::call;
    t.colorSpaceCreateFromName = Guarded<colorSpaceCreateFromName>::call;
    t.colorSpaceCreateIndexed = Guarded<colorSpaceCreateIndexed>::call;
    t.colorSpaceGetCosObj = Guarded<colorSpaceGetCosObj>::call;
    t.extGStateCreateNew = Guarded<extGStateCreateNew>::call;
    t.extGStateSetOpacityFill = Guarded<extGStateSetOpacityFill>::call;
    t.extGStateSetOpacityStroke = Guarded<extGStateSetOpacityStroke>::call;
    t.extGStateGetCosObj = Guarded<extGStateGetCosObj>::call;
    t.imageCreate = Cancellable<CreateImageElement>::call;
    t.imageCreateFromCosObj = Guarded<CreateImageElementFromCos>::call;
    SetTextWriteEntries(t);
    return t;
}

PagePDEContentTable pageContentTable() {
    PagePDEContentTable t{};
    t.acquirePageContent = Cancellable<acquirePageContent>::call;
    t.releasePageContent = Guarded<releasePageContent>::call;
    t.setPageContent = Cancellable<setPageContent>::call;
    return t;
}

} // namespace
} // namespace edit

// The tables are function-local statics built on the first call and living until program exit, so
// the addresses handed to RegisterTable stay valid.
void RegisterPDFEditTables() {
    using namespace edit;
    static const qbapi::PDFEditReadTable read = readTable();
    static const qbapi::PDFEditWriteTable write = writeTable();
    static const qbapi::PagePDEContentTable page = pageContentTable();
    RegisterTable(qbapi::PDFEditReadTable::kName, qbapi::PDFEditReadTable::kVersion, &read);
    RegisterTable(qbapi::PDFEditWriteTable::kName, qbapi::PDFEditWriteTable::kVersion, &write);
    RegisterTable(qbapi::PagePDEContentTable::kName, qbapi::PagePDEContentTable::kVersion, &page);
}

} // namespace qbhost
