/*
 * Carries out the three assembly commands on the host's document model. Each command reads its
 * fields through ArgumentFields and checks counts and paths before opening any file. It then opens
 * or creates the destination, runs host calls inside guarded, and turns a host error code into
 * reply text through Finish, while Fail writes a given refusal. CmdAssembleDocument lays out the
 * request with ReadAssemblyRequest, feeds each source through AddSource, and places blank pages
 * and reorders them with ArrangePages. Each command saves its destination as its last step, so a
 * command that stops early never writes it.
 */
#include "commands/assembly.h"

#include "assembly/assembled_info.h"
#include "assembly/page_edits.h"
#include "assembly/page_fields.h"
#include "assembly/page_order.h"
#include "assembly/page_script.h"
#include "channel/arguments.h"
#include "commands/path_arguments.h"
#include "host/open_pdf.h"
#include "resources/string_table.h"

#include <algorithm>
#include <optional>

namespace qbsupport {

using namespace qbapi;

namespace {

// Used by SaveWithVersion for 2062 and 2101; 2061 saves with kSaveFull alone.
constexpr ASUns16 kAssemblySaveFlags =
    kSaveFull | kSaveLinearized | kSaveBinaryOK | kSaveCollectGarbage;

// Numbers past the int32 range are pinned to its ends instead of wrapping in the cast: 5000000000
// becomes 2147483647.
ASInt32 Int32Field(const ArgumentFields& fields, std::size_t index) {
    return static_cast<ASInt32>(std::clamp<int64_t>(fields.number(index), INT32_MIN, INT32_MAX));
}

int32_t Fail(ReplyBlock reply, const char* text) {
    PutText(reply, text);
    return 0;
}

// Maps kErrNone to 1; any other code puts the host's error text in the reply and gives 0.
int32_t Finish(ErrorCode code, ReplyBlock reply) {
    if (code == kErrNone)
        return 1;
    WriteHostErrorText(code, reply.data, reply.size);
    return 0;
}

bool Succeeded(ErrorCode code, ReplyBlock reply) {
    return Finish(code, reply) != 0;
}

// True when the block holds exactly `expected` fields; empty fields after them are padding.
bool HasFields(const ArgumentFields& fields, int64_t expected) {
    // Example: expected 4 with six fields passes only when fields 4 and 5 are empty; a negative
    // count, or more than there are fields, fails.
    if (expected < 0 || static_cast<uint64_t>(expected) > fields.count())
        return false;
    for (std::size_t i = static_cast<std::size_t>(expected); i < fields.count(); ++i)
        if (fields.text(i)[0] != '\0')
            return false;
    return true;
}

// A count field as the request gives it, or nothing when it is negative or could not be met
// by the fields there are.
std::optional<std::size_t> CountField(const ArgumentFields& fields, std::size_t index) {
    // Example: a count of 10 in a block of 7 fields is refused here, before any section index is
    // built from it.
    int64_t n = fields.number(index);
    if (n < 0 || static_cast<uint64_t>(n) > fields.count())
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

std::vector<int64_t> Numbers(const ArgumentFields& fields, std::size_t first, std::size_t count) {
    std::vector<int64_t> numbers;
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(fields.number(first + i));
    return numbers;
}

// Callers run this inside guarded, so a host failure while saving becomes the command's error
// code.
void SaveWithVersion(PDDoc doc, const char* path, const PdfVersion& version) {
    HostPath target(path);
    PDDocSaveParams params{sizeof(PDDocSaveParams), kAssemblySaveFlags, target.get(), nullptr,
                           version.major,           version.minor};
    Host().model->docSaveWithParams(doc, &params);
}

// One item of 2062 added after the destination's last page; `previous` is the page added last.
// False with the error text in the reply.
bool AppendItem(PDDoc dest, const char* item, ASInt32 sourcePage, ASUns16 flags,
                AcquiredPage& previous, ReplyBlock reply) {
    // A blank item whose parsed height is 0 takes the crop box of the page added just before it,
    // so it matches that page; with no earlier page the parsed box stays. The new page goes after
    // the current last page, and `previous` is released before it is replaced.
    if (IsBlankPageItem(item)) {
        return Succeeded(guarded([&] {
                             BlankPageSize size = ParseBlankPageSize(item);
                             ASFixedRect box = BlankPageBox(size);
                             if (size.height == 0 && previous.get())
                                 Host().model->pageGetCropBox(previous.get(), &box);
                             previous.Release();
                             previous =
                                 AddBlankPage(dest, Host().model->docGetNumPages(dest) - 1, box);
                         }),
                         reply);
    }
    // Each path item opens its file again and copies the single page `sourcePage`. When the open
    // fails, its error text is already in the reply, so false comes back without Succeeded.
    OpenDocument source = OpenPdfDocument(item, reply.data, reply.size);
    return source && Succeeded(guarded([&] {
                                   Host().model->docInsertPages(dest, kLastPage, source.get(),
                                                                sourcePage, 1, flags);
                                   previous.Release();
                                   previous =
                                       AcquiredPage(dest, Host().model->docGetNumPages(dest) - 1);
                               }),
                               reply);
}

// The sections of a 2101 request.
struct AssemblyRequest {
    // Fields 0 to 3 are the destination and the three counts, so the paths always begin at 4. The
    // other starts are set by ReadAssemblyRequest.
    std::size_t sources = 0, pages = 0, blanks = 0;
    std::size_t pathsAt = 4, scriptsAt = 0, blanksAt = 0, positionsAt = 0, rotationsAt = 0,
                flagsAt = 0;
    std::vector<std::vector<ScriptStep>> scripts;
};

// The text to fail with when the counts do not fit the fields or a script is not valid.
const char* ReadAssemblyRequest(const ArgumentFields& fields, AssemblyRequest* r) {
    // Example: N1 2, N2 5 and N3 1 put the paths at 4–5, the scripts at 6–7, the blank at 8, the
    // positions at 9–14, the rotations at 15–20 and the flags at 21, so the block must hold
    // exactly 22 non-empty leading fields.
    std::optional<std::size_t> n1 = CountField(fields, 1), n2 = CountField(fields, 2),
                               n3 = CountField(fields, 3);
    if (!n1 || !n2 || !n3)
        return LoadResourceText(kStrCountsDisagree);
    r->sources = *n1;
    r->pages = *n2;
    r->blanks = *n3;
    r->scriptsAt = r->pathsAt + r->sources;
    r->blanksAt = r->scriptsAt + r->sources;
    r->positionsAt = r->blanksAt + r->blanks;
    r->rotationsAt = r->positionsAt + r->pages + r->blanks;
    r->flagsAt = r->rotationsAt + r->pages + r->blanks;
    if (!HasFields(fields, static_cast<int64_t>(r->flagsAt + 1)))
        return LoadResourceText(kStrCountsDisagree);
    // Every script is parsed before any file is opened, so a bad script refuses the request with
    // nothing changed.
    for (std::size_t i = 0; i < r->sources; ++i) {
        r->scripts.emplace_back();
        if (!ParsePageScript(fields.text(r->scriptsAt + i), &r->scripts.back()))
            return LoadResourceText(kStrBadPageScript);
    }
    return nullptr;
}

// Runs one source's script against the new document; gathers its version and keywords. False
// with the error text in the reply.
bool AddSource(PDDoc doc, const ArgumentFields& fields, const AssemblyRequest& r, std::size_t i,
               PdfVersion* version, std::string* keywords, ReplyBlock reply) {
    OpenDocument source = OpenPdfDocument(fields.text(r.pathsAt + i), reply.data, reply.size);
    if (!source)
        return false;
    // One flags field, the last, serves every source.
    ASUns16 flags = HostInsertFlags(fields.number(r.flagsAt));
    return Succeeded(
        guarded([&] {
            // The version merges over all sources. Keywords are kept only when there is exactly
            // one source.
            PdfVersion v;
            Host().model->docGetVersion(source.get(), &v.major, &v.minor);
            *version = MergeVersion(*version, v);
            if (r.sources == 1)
                *keywords = ReadKeywords(source.get());
            // Steps run in order on the source in memory. An Insert copies from the source as the
            // earlier delete steps left it, so a delete before an insert removes those pages from
            // what is copied.
            for (const ScriptStep& step : r.scripts[i]) {
                if (step.action == ScriptAction::Insert) {
                    Host().model->docInsertPages(doc, kLastPage, source.get(), 0, -3, flags);
                    continue;
                }
                // The source is changed in memory only and never saved.
                int64_t last = int64_t(step.first) + step.count - 1;
                Host().model->docDeletePages(
                    source.get(), step.first,
                    static_cast<ASInt32>(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX)));
                Host().model->docSetModified(source.get(), false);
            }
            Host().model->docSetModified(source.get(), false);
        }),
        reply);
}

// Blank pages after the sources' pages, then every page to its place and its rotation.
ErrorCode ArrangePages(PDDoc doc, const ArgumentFields& fields, const AssemblyRequest& r,
                       bool* pagesDisagree) {
    // Blank pages go after all the sources' pages. The page total must then equal N2 + N3; sources
    // giving 6 pages when N2 is 5, with one blank, make 7 against 6, so nothing is moved and
    // pagesDisagree is set.
    return guarded([&] {
        for (std::size_t j = 0; j < r.blanks; ++j) {
            ASFixedRect box = BlankPageBox(ParseBlankPageSize(fields.text(r.blanksAt + j)));
            AddBlankPage(doc, Host().model->docGetNumPages(doc) - 1, box);
        }
        std::size_t total = r.pages + r.blanks;
        // Positions and rotations name pages by index: they mean nothing for other pages.
        *pagesDisagree = static_cast<std::size_t>(Host().model->docGetNumPages(doc)) != total;
        if (*pagesDisagree)
            return;
        // The moves are applied one after another, and the rotation codes are applied only after
        // all of them.
        for (const PageMove& move : ReorderMoves(Numbers(fields, r.positionsAt, total)))
            Host().model->docMovePage(doc, move.after, move.page);
        ApplyRotationCodes(doc, Numbers(fields, r.rotationsAt, total));
    });
}

} // namespace

// 2061: pages of one file inserted into another.
int32_t CmdInsertPages(char* args, int32_t& argLength, ReplyBlock reply) {
    // 2061 accepts only mode 1. Any other mode returns 0 with no text in the reply.
    ArgumentFields fields(args, argLength);
    if (fields.number(1) != 1)
        return 0;
    OpenDocument dest = OpenOrCreatePdfDocument(fields.text(0), reply.data, reply.size);
    if (!dest)
        return 0;
    OpenDocument source = OpenPdfDocument(fields.text(6), reply.data, reply.size);
    if (!source)
        return 0;
    // The insert and the full save share one guarded block, so an insert that fails is never
    // saved.
    return Finish(guarded([&] {
                      Host().model->docInsertPages(dest.get(), Int32Field(fields, 2), source.get(),
                                                   Int32Field(fields, 3), Int32Field(fields, 4),
                                                   HostInsertFlags(fields.number(5)));
                      HostPath path(fields.text(0));
                      Host().model->docSave(dest.get(), kSaveFull, path.get(), nullptr);
                  }),
                  reply);
}

// 2062: single pages of files and blank pages appended, then rotations set.
int32_t CmdMergePages(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    // Example: N 2 puts the items at 3–4, the page indices at 5–6 and the rotations at 7–8, nine
    // fields in all.
    std::optional<std::size_t> n = CountField(fields, 1);
    if (!n || !HasFields(fields, 3 + 3 * static_cast<int64_t>(*n)))
        return Fail(reply, LoadResourceText(kStrCountsDisagree));
    std::vector<std::size_t> paths;
    // Blank items are not paths, so only the other items are checked.
    for (std::size_t k = 0; k < *n; ++k)
        if (!IsBlankPageItem(fields.text(3 + k)))
            paths.push_back(3 + k);
    if (const char* refusal = RefusePathFields(fields, paths, -1))
        return Fail(reply, refusal);
    OpenDocument dest = OpenOrCreatePdfDocument(fields.text(0), reply.data, reply.size);
    if (!dest)
        return 0;
    ASUns16 flags = HostInsertFlags(fields.number(2));
    // `previous` carries the last added page from one item to the next, so a zero-height blank can
    // copy its crop box. It is released before the rotations and the save.
    AcquiredPage previous;
    for (std::size_t k = 0; k < *n; ++k) {
        if (!AppendItem(dest.get(), fields.text(3 + k), Int32Field(fields, 3 + *n + k), flags,
                        previous, reply))
            return 0;
    }
    previous.Release();
    return Finish(guarded([&] {
                      ApplyRotationCodes(dest.get(), Numbers(fields, 3 + 2 * *n, *n));
                      // 2062 always saves as version 1.4, whatever its sources are.
                      SaveWithVersion(dest.get(), fields.text(0), PdfVersion{1, 4});
                  }),
                  reply);
}

// 2101: a new file from edited source files and blank pages, in the order asked.
int32_t CmdAssembleDocument(char* args, int32_t& argLength, ReplyBlock reply) {
    ArgumentFields fields(args, argLength);
    AssemblyRequest r;
    if (const char* problem = ReadAssemblyRequest(fields, &r))
        return Fail(reply, problem);
    // The destination (field 0) is checked along with every source path and given as the output
    // field.
    std::vector<std::size_t> paths{0};
    for (std::size_t i = 0; i < r.sources; ++i)
        paths.push_back(r.pathsAt + i);
    if (const char* refusal = RefusePathFields(fields, paths, 0))
        return Fail(reply, refusal);
    OpenDocument doc;
    ErrorCode code = guarded([&] { doc = OpenDocument(Host().model->docCreate()); });
    if (code != kErrNone)
        return Finish(code, reply);
    PdfVersion version;
    std::string keywords;
    // The first source that fails stops the command. The new document is never saved, so the
    // destination stays as it was.
    for (std::size_t i = 0; i < r.sources; ++i)
        if (!AddSource(doc.get(), fields, r, i, &version, &keywords, reply))
            return 0;
    bool pagesDisagree = false;
    code = ArrangePages(doc.get(), fields, r, &pagesDisagree);
    // Checked before `code`, since a page-count mismatch ends ArrangePages without a host error.
    if (pagesDisagree)
        return Fail(reply, LoadResourceText(kStrPagesDisagree));
    if (code != kErrNone)
        return Finish(code, reply);
    // The saved version is the merged version of the sources, capped by CapVersion.
    return Finish(guarded([&] {
                      WriteAssembledInfo(doc.get(), r.sources, keywords);
                      SaveWithVersion(doc.get(), fields.text(0), CapVersion(version));
                  }),
                  reply);
}

} // namespace qbsupport
