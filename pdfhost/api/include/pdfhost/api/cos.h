// "Cos": the object store of a document.
#pragma once

#include "pdfhost/api/types.h"

namespace qbapi {

enum class CosType : ASInt32 {
    Null = 0,
    Integer = 1,
    Fixed = 2,
    Boolean = 3,
    Name = 4,
    String = 5,
    Array = 6,
    Dict = 7,
    Stream = 8,
};

// Objects live as long as their document; nullptr is the null object. "indirect" makes the
// new object an indirect object of the document.
struct CosTable {
    static constexpr const char* kName = "Cos";
    static constexpr ASUns32 kVersion = 0x50000;

    CosType (*objGetType)(CosObj obj);
    ASBool (*objIsIndirect)(CosObj obj);
    ASBool (*objEqual)(CosObj a, CosObj b);
    CosDoc (*objGetDoc)(CosObj obj);

    CosObj (*newNull)();
    CosObj (*newInteger)(CosDoc doc, ASBool indirect, ASInt32 value);
    CosObj (*newFixed)(CosDoc doc, ASBool indirect, ASFixed value);
    CosObj (*newBoolean)(CosDoc doc, ASBool indirect, ASBool value);
    CosObj (*newName)(CosDoc doc, ASBool indirect, ASAtom name);
    CosObj (*newString)(CosDoc doc, ASBool indirect, const char* bytes, ASInt32 length);
    CosObj (*newArray)(CosDoc doc, ASBool indirect, ASInt32 sizeHint);
    CosObj (*newDict)(CosDoc doc, ASBool indirect, ASInt32 sizeHint);
    // A stream whose data are the bytes of source (sourceLength bytes, or all when negative),
    // stored as they are; attributes (a dictionary or nullptr) gives /Filter and friends.
    // Always indirect. /Length is kept by the host.
    CosObj (*newStream)(CosDoc doc, ASStm source, ASInt32 sourceLength, CosObj attributes);

    ASInt32 (*integerValue)(CosObj obj);
    ASFixed (*fixedValue)(CosObj obj);
    ASBool (*booleanValue)(CosObj obj);
    ASAtom (*nameValue)(CosObj obj);
    // Copies up to bufferSize bytes of the string; returns the string's full length.
    ASInt32 (*stringValue)(CosObj obj, char* buffer, ASInt32 bufferSize);

    ASInt32 (*arrayLength)(CosObj array);
    CosObj (*arrayGet)(CosObj array, ASInt32 index);
    // Index == length appends; index past it fills the gap with nulls.
    void (*arrayPut)(CosObj array, ASInt32 index, CosObj value);
    void (*arrayInsert)(CosObj array, ASInt32 index, CosObj value);
    void (*arrayRemove)(CosObj array, ASInt32 index);

    CosObj (*dictGet)(CosObj dict, ASAtom key);
    ASBool (*dictKnown)(CosObj dict, ASAtom key);
    void (*dictPut)(CosObj dict, ASAtom key, CosObj value);
    void (*dictRemove)(CosObj dict, ASAtom key);

    // The stream's dictionary and its stored (encoded) data length.
    CosObj (*streamDict)(CosObj stream);
    ASInt32 (*streamLength)(CosObj stream);

    CosObj (*docGetRoot)(CosDoc doc);
    CosObj (*docGetInfoDict)(CosDoc doc);
};

} // namespace qbapi
