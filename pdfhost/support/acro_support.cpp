/*
 * Builds and registers the AcroSupport function table: paths on one default file system, read
 * streams over caller memory, 16.16 fixed-point math and host setting lookup. Path and stream
 * records are allocated by their open functions and freed by the matching release or close. A
 * stream record only points at the caller's data, so that data must outlive it. ReadStream and
 * StreamRemaining give host code the same streams.
 */
#include "pdfhost/api/acro_support.h"
#include "core/error_text.h"
#include "core/tables.h"
#include "core/translate.h"
#include "support/fixed_math.h"
#include "support/host_settings.h"
#include "support/memory_stream.h"
#include "support/paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

// A cursor over memory it does not own; reads are clamped, so position stays within 0 to length.
struct qbapi::ASStmRec {
    const char* data;
    ASInt32 length;
    ASInt32 position;
};

namespace qbhost {
namespace {

using namespace qbapi;

// The only file system accepted; a null file system is taken to mean this one.
ASFileSysRec gDefaultFileSys{"DOS"};

ASPathName pathFromPlatformPath(ASFileSys fileSys, const char* platformPath) {
    return Translate([&] {
        // A null file system stands for the default one; any other is refused.
        if (platformPath == nullptr || (fileSys != nullptr && fileSys != &gDefaultFileSys))
            Raise(err::kBadParameter);
        return new ASPathNameRec{platformPath};
    });
}

ASInt32 pathDisplayString(ASFileSys fileSys, ASPathName path, char* buffer, ASInt32 size) {
    const std::string& text = PathText(fileSys, path);
    // With no buffer the full length is returned so a caller can size one. Otherwise the text is
    // cut to size - 1 bytes plus a terminator and the copied count returned: text of 10 into size
    // 4 copies 3.
    if (buffer == nullptr || size <= 0)
        return static_cast<ASInt32>(text.size());
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<ASInt32>(n);
}

void pathRelease(ASFileSys, ASPathName path) {
    delete path;
}

ASStm memoryReadStreamOpen(const char* data, ASInt32 length) {
    if ((data == nullptr && length != 0) || length < 0)
        Raise(err::kBadParameter);
    return Translate([&] { return new ASStmRec{data, length, 0}; });
}

ASInt32 streamRead(char* buffer, ASInt32 count, ASStm stream) {
    if (stream == nullptr || buffer == nullptr || count < 0)
        Raise(err::kBadParameter);
    // Near the end fewer bytes are read and at the end 0, never a negative count.
    ASInt32 n = std::min(count, stream->length - stream->position);
    if (n > 0)
        std::memcpy(buffer, stream->data + stream->position, static_cast<std::size_t>(n));
    stream->position += n;
    return n;
}

void streamClose(ASStm stream) {
    delete stream;
}

ASInt32 getHostSetting(const char* section, const char* key, char* buffer, ASInt32 size) {
    return Translate([&]() -> ASInt32 {
        std::optional<std::string> value = ReadHostSetting(section, key);
        if (!value)
            return -1;
        if (buffer != nullptr && size > 0) {
            std::size_t n = std::min(value->size(), static_cast<std::size_t>(size) - 1);
            std::memcpy(buffer, value->data(), n);
            buffer[n] = '\0';
        }
        // -1 means the setting is absent. Otherwise the full value length, capped at INT32_MAX, is
        // returned even when the buffer took only part, so a result of size or more shows
        // truncation: value length 10 into size 4 returns 10.
        return static_cast<ASInt32>(std::min<std::size_t>(value->size(), INT32_MAX));
    });
}

AcroSupportTable acroSupportTable() {
    AcroSupportTable t{};
    t.getErrorString = [](ErrorCode code, char* buffer, ASInt32 size) {
        // A non-positive size is passed on as 0.
        return ErrorTextToBuffer(code, buffer, size > 0 ? static_cast<std::size_t>(size) : 0);
    };
    t.getDefaultFileSys = [] { return DefaultFileSys(); };
    t.pathFromPlatformPath = &pathFromPlatformPath;
    t.pathDisplayString = &pathDisplayString;
    t.pathRelease = &pathRelease;
    t.memoryReadStreamOpen = &memoryReadStreamOpen;
    t.streamRead = &streamRead;
    t.streamClose = &streamClose;
    t.fixedMul = &FixedMul;
    t.fixedDiv = &FixedDiv;
    t.fixedMatrixConcat = &FixedMatrixConcat;
    t.fixedMatrixTransform = &FixedMatrixTransform;
    t.fixedMatrixTransformRect = &FixedMatrixTransformRect;
    t.floatToFixed = &FloatToFixed;
    t.fixedToFloat = &FixedToFloat;
    t.getHostSetting = &getHostSetting;
    return t;
}

} // namespace

ASFileSys DefaultFileSys() {
    return &gDefaultFileSys;
}

const std::string& PathText(ASFileSys fileSys, ASPathName path) {
    if (path == nullptr || (fileSys != nullptr && fileSys != &gDefaultFileSys))
        Raise(err::kBadParameter);
    return path->path;
}

void RegisterAcroSupportTable() {
    // Static so the pointer handed to RegisterTable stays valid for the rest of the process.
    static const AcroSupportTable table = acroSupportTable();
    RegisterTable(AcroSupportTable::kName, AcroSupportTable::kVersion, &table);
}

} // namespace qbhost

namespace qbhost {

// Takes the stream first and passes the arguments to streamRead in its own order.
qbapi::ASInt32 ReadStream(qbapi::ASStm stream, char* buffer, qbapi::ASInt32 count) {
    return streamRead(buffer, count, stream);
}

qbapi::ASInt32 StreamRemaining(qbapi::ASStm stream) {
    if (stream == nullptr)
        Raise(err::kBadParameter);
    return stream->length - stream->position;
}

} // namespace qbhost
