// The "Cos" table over qpdf object handles. Handles are kept per document (see DocState).
#include "core/atoms.h"
#include "core/tables.h"
#include "core/translate.h"
#include "model/document.h"
#include "support/fixed_math.h"
#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace qbhost {
namespace {

using namespace qbapi;

// Raises kBadParameter for a null document or one without state, and kDocClosed once the state is
// marked closed, so callers only ever get live state.
DocState& docState(CosDoc doc) {
    if (doc == nullptr || doc->state == nullptr)
        Raise(err::kBadParameter);
    if (doc->state->closed)
        Raise(err::kDocClosed);
    return *doc->state;
}

// The object behind a handle; raises kCosBadType unless it passes check.
template <class Check> QPDFObjectHandle expect(CosObj obj, Check check) {
    // A null handle stands for the Cos null object, so asking it for a typed value raises a type
    // error rather than kBadParameter.
    if (obj == nullptr)
        Raise(err::kCosBadType);
    // A handle of a closed document is refused even though it still holds its qpdf object.
    if (obj->state->closed)
        Raise(err::kDocClosed);
    if (!check(obj->object))
        Raise(err::kCosBadType);
    return obj->object;
}
QPDFObjectHandle anyObject(CosObj obj) {
    // A null handle becomes a fresh qpdf null, so null can be stored as a value or compared like
    // any other object.
    return obj == nullptr ? QPDFObjectHandle::newNull() : expect(obj, [](auto&) { return true; });
}
QPDFObjectHandle array(CosObj obj) {
    return expect(obj, [](QPDFObjectHandle& o) { return o.isArray(); });
}
QPDFObjectHandle dict(CosObj obj) {
    return expect(obj, [](QPDFObjectHandle& o) { return o.isDictionary() || o.isStream(); });
}
// Turns an atom into a qpdf key by prefixing the slash; for example, the atom for Type gives
// "/Type". An atom with no string raises kBadParameter.
std::string key(ASAtom atom) {
    const char* text = AtomGetString(atom);
    if (text == nullptr)
        Raise(err::kBadParameter);
    return std::string("/") + text;
}

// The document is checked before Translate, so its errors propagate unchanged. An indirect object
// gets an object number from makeIndirectObject before it is wrapped.
CosObj make(CosDoc doc, bool indirect, QPDFObjectHandle object) {
    DocState& state = docState(doc);
    return Translate([&] {
        if (indirect)
            object = state.qpdf->makeIndirectObject(object);
        return state.wrap(std::move(object));
    });
}

// Values put into a container must belong to its document.
QPDFObjectHandle valueFor(CosObj container, CosObj value) {
    // A null value passes this check and is stored as a null object. The check compares document
    // states, so two handles of one document always pass.
    if (value != nullptr && value->state != container->state)
        Raise(err::kBadParameter);
    return anyObject(value);
}

CosType objGetType(CosObj obj) {
    // A null handle counts as Null without touching any document.
    if (obj == nullptr)
        return CosType::Null;
    QPDFObjectHandle o = anyObject(obj);
    if (o.isBool())
        return CosType::Boolean;
    if (o.isInteger())
        return CosType::Integer;
    // qpdf reals are reported as Fixed, the only non-integer number type here.
    if (o.isReal())
        return CosType::Fixed;
    if (o.isName())
        return CosType::Name;
    if (o.isString())
        return CosType::String;
    if (o.isArray())
        return CosType::Array;
    if (o.isStream())
        return CosType::Stream;
    if (o.isDictionary())
        return CosType::Dict;
    // Any other qpdf type is reported as Null.
    return CosType::Null;
}

CosObj newStream(CosDoc doc, ASStm source, ASInt32 sourceLength, CosObj attributes) {
    DocState& state = docState(doc);
    // The whole source is read into memory in 64 KiB chunks before the stream is built. A negative
    // sourceLength means reading until the source gives no more.
    std::string data;
    if (source != nullptr) {
        char chunk[65536];
        for (;;) {
            ASInt32 want = sizeof(chunk);
            if (sourceLength >= 0)
                want = std::min<ASInt32>(want, sourceLength - static_cast<ASInt32>(data.size()));
            if (want <= 0)
                break;
            ASInt32 got = ReadStream(source, chunk, want);
            // A short or failed read ends the loop; the stream gets whatever was read so far, with
            // no error.
            if (got <= 0)
                break;
            data.append(chunk, static_cast<std::size_t>(got));
        }
    }
    return Translate([&] {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(state.qpdf.get());
        QPDFObjectHandle attrs = attributes ? dict(attributes) : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle filter = attrs.getKey("/Filter");
        QPDFObjectHandle parms = attrs.getKey("/DecodeParms");
        // qpdf takes the bytes as already encoded with the given Filter and DecodeParms; either
        // may be a null object when attrs lacks it.
        stream.replaceStreamData(data, filter, parms);
        QPDFObjectHandle streamDict = stream.getDict();
        // Length, Filter and DecodeParms are left as replaceStreamData set them; every other
        // attribute key is copied onto the stream dictionary.
        for (const auto& k : attrs.getKeys())
            if (k != "/Length" && k != "/Filter" && k != "/DecodeParms")
                streamDict.replaceKey(k, attrs.getKey(k));
        state.modified = true;
        return state.wrap(stream);
    });
}

// An index past the end pads with nulls. For example, putting at index 4 into a 2-item array
// appends nulls at 2 and 3, then appends the value, giving 5 items.
void arrayPut(CosObj a, ASInt32 index, CosObj value) {
    QPDFObjectHandle arr = array(a);
    QPDFObjectHandle v = valueFor(a, value);
    if (index < 0)
        Raise(err::kCosBadIndex);
    Translate([&] {
        while (arr.getArrayNItems() < index)
            arr.appendItem(QPDFObjectHandle::newNull());
        if (index == arr.getArrayNItems())
            arr.appendItem(v);
        else
            arr.setArrayItem(index, v);
        a->state->modified = true;
    });
}

void arrayInsert(CosObj a, ASInt32 index, CosObj value) {
    QPDFObjectHandle arr = array(a);
    QPDFObjectHandle v = valueFor(a, value);
    // Unlike arrayPut, this does not pad: an index equal to the length appends, and anything
    // beyond it raises kCosBadIndex.
    if (index < 0 || index > arr.getArrayNItems())
        Raise(err::kCosBadIndex);
    Translate([&] {
        arr.insertItem(index, v);
        a->state->modified = true;
    });
}

// A null handle is never indirect.
constexpr auto kObjIsIndirect =
    +[](CosObj obj) -> ASBool { return obj != nullptr && anyObject(obj).isIndirect(); };
constexpr auto kObjEqual = +[](CosObj a, CosObj b) -> ASBool {
    if (a == nullptr || b == nullptr)
        return objGetType(a) == objGetType(b);
    QPDFObjectHandle x = anyObject(a), y = anyObject(b);
    // Indirect objects are equal only when they are in the same document and share the same object
    // and generation numbers.
    if (x.isIndirect() || y.isIndirect())
        return a->state == b->state && x.getObjGen() == y.getObjGen();
    // Direct objects are equal when their unparsed PDF syntax is identical.
    return x.unparse() == y.unparse();
};
constexpr auto kObjGetDoc =
    +[](CosObj obj) -> CosDoc { return obj ? &obj->state->cosDoc : nullptr; };
// Null needs no document: it is the null handle itself.
constexpr auto kNewNull = +[]() -> CosObj { return nullptr; };
constexpr auto kNewInteger =
    +[](CosDoc d, ASBool ind, ASInt32 v) { return make(d, ind, QPDFObjectHandle::newInteger(v)); };
constexpr auto kNewFixed = +[](CosDoc d, ASBool ind, ASFixed v) {
    // The fixed value goes through float and is stored as a real with 5 decimal places, with
    // trailing zeros trimmed.
    return make(d, ind, QPDFObjectHandle::newReal(FixedToFloat(v), 5, true));
};
constexpr auto kNewBoolean =
    +[](CosDoc d, ASBool ind, ASBool v) { return make(d, ind, QPDFObjectHandle::newBool(v)); };
constexpr auto kNewName = +[](CosDoc d, ASBool ind, ASAtom name) {
    return make(d, ind, QPDFObjectHandle::newName(key(name)));
};
constexpr auto kNewString = +[](CosDoc d, ASBool ind, const char* bytes, ASInt32 length) {
    // Length counts bytes, so embedded NUL bytes are kept; a null pointer is accepted only with
    // length 0, giving an empty string.
    if (length < 0 || (bytes == nullptr && length > 0))
        Raise(err::kBadParameter);
    return make(d, ind,
                QPDFObjectHandle::newString(
                    std::string(bytes ? bytes : "", static_cast<std::size_t>(length))));
};
// The size hint is ignored, here and in newDict.
constexpr auto kNewArray =
    +[](CosDoc d, ASBool ind, ASInt32) { return make(d, ind, QPDFObjectHandle::newArray()); };
constexpr auto kNewDict =
    +[](CosDoc d, ASBool ind, ASInt32) { return make(d, ind, QPDFObjectHandle::newDictionary()); };
constexpr auto kIntegerValue = +[](CosObj obj) {
    QPDFObjectHandle o = expect(obj, [](QPDFObjectHandle& x) { return x.isNumber(); });
    // A real is truncated toward zero by the cast, so 2.7 gives 2 and -2.7 gives -2.
    return o.isInteger() ? static_cast<ASInt32>(o.getIntValue())
                         : static_cast<ASInt32>(o.getNumericValue());
};
constexpr auto kFixedValue = +[](CosObj obj) {
    return FloatToFixed(
        expect(obj, [](QPDFObjectHandle& x) { return x.isNumber(); }).getNumericValue());
};
constexpr auto kBooleanValue = +[](CosObj obj) -> ASBool {
    return expect(obj, [](QPDFObjectHandle& x) { return x.isBool(); }).getBoolValue();
};
constexpr auto kNameValue = +[](CosObj obj) {
    std::string name = expect(obj, [](QPDFObjectHandle& x) { return x.isName(); }).getName();
    // The + 1 drops qpdf's leading slash, so key() turns this atom back into the same name.
    return AtomFromString(name.c_str() + 1);
};
// Copies at most size bytes and adds no NUL. It returns the full length, capped at 0x7FFFFFFF, so
// a 10-byte string read into a 4-byte buffer copies 4 and returns 10.
constexpr auto kStringValue = +[](CosObj obj, char* buffer, ASInt32 size) {
    std::string s = expect(obj, [](QPDFObjectHandle& x) { return x.isString(); }).getStringValue();
    if (buffer != nullptr && size > 0)
        std::memcpy(buffer, s.data(), std::min(s.size(), static_cast<std::size_t>(size)));
    return static_cast<ASInt32>(std::min<std::size_t>(s.size(), 0x7FFFFFFF));
};
constexpr auto kArrayLength =
    +[](CosObj a) { return static_cast<ASInt32>(array(a).getArrayNItems()); };
constexpr auto kArrayGet = +[](CosObj a, ASInt32 index) -> CosObj {
    QPDFObjectHandle arr = array(a);
    // Out of range gives a null handle here, while arrayRemove raises kCosBadIndex for the same
    // index.
    if (index < 0 || index >= arr.getArrayNItems())
        return nullptr;
    return a->state->wrap(arr.getArrayItem(index));
};
constexpr auto kArrayRemove = +[](CosObj a, ASInt32 index) {
    QPDFObjectHandle arr = array(a);
    if (index < 0 || index >= arr.getArrayNItems())
        Raise(err::kCosBadIndex);
    arr.eraseItem(index);
    a->state->modified = true;
};
constexpr auto kDictGet = +[](CosObj d, ASAtom k) -> CosObj {
    QPDFObjectHandle o = dict(d);
    // A stream is read and written through its dictionary, here and in dictKnown, dictPut and
    // dictRemove.
    QPDFObjectHandle dd = o.isStream() ? o.getDict() : o;
    return d->state->wrap(dd.getKey(key(k)));
};
constexpr auto kDictKnown = +[](CosObj d, ASAtom k) -> ASBool {
    QPDFObjectHandle o = dict(d);
    return (o.isStream() ? o.getDict() : o).hasKey(key(k));
};
constexpr auto kDictPut = +[](CosObj d, ASAtom k, CosObj value) {
    QPDFObjectHandle o = dict(d);
    QPDFObjectHandle v = valueFor(d, value);
    (o.isStream() ? o.getDict() : o).replaceKey(key(k), v);
    d->state->modified = true;
};
constexpr auto kDictRemove = +[](CosObj d, ASAtom k) {
    QPDFObjectHandle o = dict(d);
    (o.isStream() ? o.getDict() : o).removeKey(key(k));
    d->state->modified = true;
};
constexpr auto kStreamDict = +[](CosObj s) {
    return s->state->wrap(expect(s, [](QPDFObjectHandle& x) { return x.isStream(); }).getDict());
};
constexpr auto kStreamLength = +[](CosObj s) {
    QPDFObjectHandle o = expect(s, [](QPDFObjectHandle& x) { return x.isStream(); });
    // Reports the size of the raw, still encoded data, which qpdf reads in order to measure it.
    return Translate([&] { return static_cast<ASInt32>(o.getRawStreamData()->getSize()); });
};
constexpr auto kDocGetRoot =
    +[](CosDoc doc) { return docState(doc).wrap(docState(doc).qpdf->getRoot()); };
constexpr auto kDocGetInfoDict = +[](CosDoc doc) {
    // Info comes from the trailer, not from the catalog.
    return docState(doc).wrap(docState(doc).qpdf->getTrailer().getKey("/Info"));
};

CosTable cosTable() {
    // Every entry goes through Guarded, so qpdf and standard exceptions leave as HostError; none
    // of these entries is refused when the host stops.
    CosTable t{};
    t.objGetType = Guarded<&objGetType>::call;
    t.objIsIndirect = Guarded<kObjIsIndirect>::call;
    t.objEqual = Guarded<kObjEqual>::call;
    t.objGetDoc = Guarded<kObjGetDoc>::call;
    t.newNull = Guarded<kNewNull>::call;
    t.newInteger = Guarded<kNewInteger>::call;
    t.newFixed = Guarded<kNewFixed>::call;
    t.newBoolean = Guarded<kNewBoolean>::call;
    t.newName = Guarded<kNewName>::call;
    t.newString = Guarded<kNewString>::call;
    t.newArray = Guarded<kNewArray>::call;
    t.newDict = Guarded<kNewDict>::call;
    t.newStream = Guarded<&newStream>::call;
    t.integerValue = Guarded<kIntegerValue>::call;
    t.fixedValue = Guarded<kFixedValue>::call;
    t.booleanValue = Guarded<kBooleanValue>::call;
    t.nameValue = Guarded<kNameValue>::call;
    t.stringValue = Guarded<kStringValue>::call;
    t.arrayLength = Guarded<kArrayLength>::call;
    t.arrayGet = Guarded<kArrayGet>::call;
    t.arrayPut = Guarded<&arrayPut>::call;
    t.arrayInsert = Guarded<&arrayInsert>::call;
    t.arrayRemove = Guarded<kArrayRemove>::call;
    t.dictGet = Guarded<kDictGet>::call;
    t.dictKnown = Guarded<kDictKnown>::call;
    t.dictPut = Guarded<kDictPut>::call;
    t.dictRemove = Guarded<kDictRemove>::call;
    t.streamDict = Guarded<kStreamDict>::call;
    t.streamLength = Guarded<kStreamLength>::call;
    t.docGetRoot = Guarded<kDocGetRoot>::call;
    t.docGetInfoDict = Guarded<kDocGetInfoDict>::call;
    return t;
}

} // namespace

void RegisterCosTable() {
    // The table is built once, and because it is static the registered address stays valid for the
    // rest of the process.
    static const CosTable table = cosTable();
    RegisterTable(CosTable::kName, CosTable::kVersion, &table);
}

} // namespace qbhost
