/*
 * Binds the image library at run time and forwards calls to it. One process-wide binding holds the
 * loaded module, its path and file identity, and the entry points resolved from it.
 * BindImageLibrary keeps that binding while the same file stays at the same path; otherwise it
 * unloads and loads anew. ImageLibraryDone ends each import. Each Image* call gives 0 or null when
 * its entry point was not found.
 */
#include "imaging/image_library.h"

#include "platform/file_identity.h"
#include "platform/module.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace qbsupport {
namespace {

constexpr const char* kImageLibraryName = "libPlexi.so";

using PageCountProc = int32_t (*)(const char*);
using LoadDibProc = HGLOBAL (*)(const char*, int32_t, PlexiProgress*);
using SaveBmpProc = int32_t (*)(const char*, int32_t, const char*);
using CombineProc = int32_t (*)(const char*, const char* const*, PlexiProgress*);
using ConvertEpsonProc = int32_t (*)(const char*, const char*, PlexiProgress*);
using LoadG4Proc = HGLOBAL (*)(const char*, int32_t, PlexiProgress*);
using CloseKeptFileProc = void (*)();

// The library's file as it was bound: a file replaced or rewritten since is another library.
std::optional<qb::FileIdentity> LibraryFile(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0)
        return std::nullopt;
    return qb::FileIdentity::Of(info);
}

// Process-wide, as imports run one at a time on the host's UI thread.
struct Binding {
    std::optional<qb::Module> module;
    std::string path;
    std::optional<qb::FileIdentity> file;
    PageCountProc pageCount = nullptr;
    LoadDibProc loadDib = nullptr;
    SaveBmpProc saveBmp = nullptr;
    CombineProc combine = nullptr;
    ConvertEpsonProc convertEpson = nullptr;
    LoadG4Proc loadG4 = nullptr; // our own additions: by name only, absent in older libraries
    CloseKeptFileProc closeKeptFile = nullptr;
};
Binding gBinding;

// Tries the exported name first and falls back to the ordinal, so a library exporting only by
// number still binds; null when neither resolves.
template <class Proc> Proc resolve(const qb::Module& module, const char* name, uint32_t ordinal) {
    Proc proc = module.SymbolAs<Proc>(name);
    return proc != nullptr ? proc : module.OrdinalAs<Proc>(ordinal);
}

} // namespace

std::string ImageLibraryPath() {
    // Takes the path of the module holding this function: /opt/x/plugin.so gives
    // /opt/x/libPlexi.so.
    std::string self = qb::ModulePathOf(reinterpret_cast<const void*>(&ImageLibraryPath));
    std::size_t slash = self.rfind('/');
    if (slash == std::string::npos)
        return {};
    return self.substr(0, slash + 1) + kImageLibraryName;
}

int LoadImageLibrary(const char* libraryPath) {
    // An existing binding is kept whatever path is passed; only BindImageLibrary compares paths.
    if (gBinding.module)
        return 1;
    // An empty name would bind the program itself.
    if (libraryPath == nullptr || *libraryPath == '\0')
        return 0;
    // Taken before the load: a file replaced in between is bound anew next time, not missed.
    std::optional<qb::FileIdentity> file = LibraryFile(libraryPath);
    std::optional<qb::Module> module = qb::Module::Load(libraryPath);
    if (!module)
        return 0;
    Binding b;
    b.path = libraryPath;
    b.file = file;
    b.pageCount = resolve<PageCountProc>(*module, "Plexi_PageCount", 101);
    b.loadDib = resolve<LoadDibProc>(*module, "Plexi_LoadDIB", 102);
    b.saveBmp = resolve<SaveBmpProc>(*module, "Plexi_SaveBMP", 103);
    b.combine = resolve<CombineProc>(*module, "Plexi_CombineMultiImages", 110);
    b.convertEpson = resolve<ConvertEpsonProc>(*module, "Plexi_ConvertFromEpsonScan", 201);
    // By name alone, with no ordinal to fall back to: an older library leaves these null, so
    // ImageLoadG4Data gives null and ImageLibraryDone unloads instead.
    b.loadG4 = module->SymbolAs<LoadG4Proc>("Plexi_LoadG4Data");
    b.closeKeptFile = module->SymbolAs<CloseKeptFileProc>("Plexi_CloseKeptFile");
    b.module = std::move(module);
    gBinding = std::move(b);
    return 1;
}

int BindImageLibrary(const char* libraryPath) {
    // Kept only when the stored identity exists and equals the file's now; a file whose stat
    // failed at load, or fails now, is rebound.
    if (gBinding.module && libraryPath != nullptr && gBinding.path == libraryPath &&
        gBinding.file && LibraryFile(libraryPath) == gBinding.file)
        return 1;
    UnloadImageLibrary();
    return LoadImageLibrary(libraryPath);
}

// closeKeptFile leaves the module bound for the next import; without it the whole library goes,
// and with it the open file.
void ImageLibraryDone() {
    if (gBinding.closeKeptFile)
        gBinding.closeKeptFile();
    else
        UnloadImageLibrary();
}

void UnloadImageLibrary() {
    // The entry points are forgotten before the module they point into goes.
    Binding old = std::exchange(gBinding, Binding());
}

bool ImageLibraryBound() {
    return gBinding.module.has_value();
}

int32_t ImagePageCount(const char* imagePath) {
    return gBinding.pageCount ? gBinding.pageCount(imagePath) : 0;
}

HGLOBAL ImageLoadDib(const char* imagePath, int32_t page, PlexiProgress* progress) {
    return gBinding.loadDib ? gBinding.loadDib(imagePath, page, progress) : nullptr;
}

int32_t ImageCombine(const char* outputPath, const char* const* inputPaths,
                     PlexiProgress* progress) {
    return gBinding.combine ? gBinding.combine(outputPath, inputPaths, progress) : 0;
}

HGLOBAL ImageLoadG4Data(const char* imagePath, int32_t page, PlexiProgress* progress) {
    return gBinding.loadG4 ? gBinding.loadG4(imagePath, page, progress) : nullptr;
}

} // namespace qbsupport
