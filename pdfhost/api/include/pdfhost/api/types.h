// Value and handle types shared by the host and its plug-ins.
#pragma once

#include <cstdint>

namespace qbapi {

using ASInt16 = int16_t;
using ASUns16 = uint16_t;
using ASInt32 = int32_t;
using ASUns32 = uint32_t;
using ASBool = bool;

// 16.16 fixed point, the unit of all page geometry (points).
using ASFixed = int32_t;
constexpr ASFixed kFixedOne = 0x10000;
constexpr ASFixed fixedFromInt(int32_t v) {
    return static_cast<ASFixed>(static_cast<uint32_t>(v) << 16);
}
constexpr int32_t fixedToInt(ASFixed v) {
    return v >> 16;
}

struct ASFixedPoint {
    ASFixed h;
    ASFixed v;
};

// A box as left, top, right, bottom in default user space.
struct ASFixedRect {
    ASFixed left;
    ASFixed top;
    ASFixed right;
    ASFixed bottom;
};

// [a b c d h v]: x' = a*x + c*y + h, y' = b*x + d*y + v.
struct ASFixedMatrix {
    ASFixed a;
    ASFixed b;
    ASFixed c;
    ASFixed d;
    ASFixed h;
    ASFixed v;
};

// Interned strings; 16 bits wide, 0xFFFF is the null atom.
using ASAtom = uint16_t;
constexpr ASAtom kNullAtom = 0xFFFF;

// Opaque handles. The host owns what stands behind them.
struct ExtensionRec;
using ExtensionID = ExtensionRec*;
struct ASPathNameRec;
using ASPathName = ASPathNameRec*;
struct ASFileSysRec;
using ASFileSys = ASFileSysRec*;
struct ASStmRec;
using ASStm = ASStmRec*;
struct PDDocRec;
using PDDoc = PDDocRec*;
struct PDPageRec;
using PDPage = PDPageRec*;
struct CosDocRec;
using CosDoc = CosDocRec*;
struct CosObjRec;
// A Cos object; nullptr stands for the null object (and for "nothing found").
using CosObj = CosObjRec*;
struct AVMenubarRec;
using AVMenubar = AVMenubarRec*;
struct AVMenuRec;
using AVMenu = AVMenuRec*;
struct AVMenuItemRec;
using AVMenuItem = AVMenuItemRec*;
struct AVToolBarRec;
using AVToolBar = AVToolBarRec*;
struct AVToolButtonRec;
using AVToolButton = AVToolButtonRec*;
struct AVDocRec;
// A document open in the viewer, in front of the user (not a background document).
using AVDoc = AVDocRec*;

// A callback as the host stores it; callbackCreate hands back what it is given.
using ASCallback = void*;

} // namespace qbapi
