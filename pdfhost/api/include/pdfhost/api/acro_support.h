// "AcroSupport": error texts, paths and file systems, memory streams, fixed-point arithmetic,
// the host owner's settings.
#pragma once

#include "pdfhost/api/errors.h"
#include "pdfhost/api/types.h"

namespace qbapi {

struct AcroSupportTable {
    static constexpr const char* kName = "AcroSupport";
    static constexpr ASUns32 kVersion = 0x50000;

    // Writes the message text of code, in the host code page, into buffer: at most bufferSize
    // bytes including the terminating NUL, never a split character. Returns buffer.
    char* (*getErrorString)(ErrorCode code, char* buffer, ASInt32 bufferSize);

    // Paths. A path is released with pathRelease; fileSys nullptr means the default.
    ASFileSys (*getDefaultFileSys)();
    ASPathName (*pathFromPlatformPath)(ASFileSys fileSys, const char* platformPath);
    // Writes the path's display text (at most bufferSize bytes incl. NUL); returns its length.
    ASInt32 (*pathDisplayString)(ASFileSys fileSys, ASPathName path, char* buffer,
                                 ASInt32 bufferSize);
    void (*pathRelease)(ASFileSys fileSys, ASPathName path);

    // A read stream over caller memory; the memory must outlive the stream.
    ASStm (*memoryReadStreamOpen)(const char* data, ASInt32 length);
    // Reads up to count bytes; returns how many were read (0 at the end).
    ASInt32 (*streamRead)(char* buffer, ASInt32 count, ASStm stream);
    void (*streamClose)(ASStm stream);

    // Fixed-point arithmetic; results saturate instead of wrapping.
    ASFixed (*fixedMul)(ASFixed a, ASFixed b);
    ASFixed (*fixedDiv)(ASFixed a, ASFixed b);
    void (*fixedMatrixConcat)(ASFixedMatrix* result, const ASFixedMatrix* m1,
                              const ASFixedMatrix* m2);
    void (*fixedMatrixTransform)(ASFixedPoint* result, const ASFixedMatrix* m,
                                 const ASFixedPoint* p);
    void (*fixedMatrixTransformRect)(ASFixedRect* result, const ASFixedMatrix* m,
                                     const ASFixedRect* r);
    ASFixed (*floatToFixed)(double value);
    double (*fixedToFloat)(ASFixed value);

    // A setting of the host's owner from the host's settings file (a profile file: sections,
    // keys and values), read at each call. Copies the value with its NUL into buffer (at most
    // bufferSize bytes, never past it) and returns the value's full length; -1 when the file,
    // the section or the key is missing.
    ASInt32 (*getHostSetting)(const char* section, const char* key, char* buffer,
                              ASInt32 bufferSize);
};

} // namespace qbapi
