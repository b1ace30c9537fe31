/*
 * Lists which arguments of a call are file paths, and whether each is read, written or edited.
 * PathFields first takes the command's fixed positions from a static table, dropping any beyond
 * the arguments given. For the two variable-length commands it then adds the source files, whose
 * positions depend on a count found in the arguments.
 */
#include "client/path_fields.h"

#include "client/call_request.h"
#include "protocol/commands.h"

#include <algorithm>

namespace qbclient {
namespace {

using qbprotocol::Command;

constexpr PathUse kRead = PathUse::Read;
constexpr PathUse kWrite = PathUse::Write;
constexpr PathUse kEdit = PathUse::Edit;

// One command's fixed path positions, each a zero-based argument index with its use.
struct FixedPaths {
    Command command;
    std::vector<PathField> fields;
};

// Every command with a path at a fixed place, whether or not the plug-in serves it yet.
const std::vector<FixedPaths>& FixedPathTable() {
    // Built on first use. E.g. RenderToFile reads argument 0 and writes argument 4, and
    // InsertPages edits argument 0 and reads argument 6.
    static const std::vector<FixedPaths> table = {
        {Command::SetInfo, {{0, kEdit}}},
        {Command::GetInfo, {{0, kRead}}},
        {Command::PageCount, {{0, kRead}}},
        {Command::Security, {{0, kRead}}},
        {Command::Thumbnail, {{0, kRead}}},
        {Command::GetPageRotation, {{0, kRead}}},
        {Command::GetPageSize, {{0, kRead}}},
        {Command::DrawPage, {{0, kRead}}},
        {Command::CloseViewerDocument, {{0, kRead}}},
        {Command::RenderToFile, {{0, kRead}, {4, kWrite}}},
        {Command::ConvertViaViewer, {{0, kRead}, {1, kWrite}}},
        {Command::ViewerOperation, {{0, kRead}}},
        {Command::ImageToPdf, {{0, kRead}, {1, kWrite}}},
        {Command::WriteFontList, {{0, kWrite}}},
        {Command::NumberPagesSimple, {{0, kEdit}}},
        {Command::InsertPages, {{0, kEdit}, {6, kRead}}},
        {Command::MergePages, {{0, kEdit}}},
        {Command::GetPageRotationShort, {{0, kRead}}},
        {Command::GetCropBox, {{0, kRead}}},
        {Command::GetMediaBox, {{0, kRead}}},
        {Command::SetPageRotation, {{0, kEdit}}},
        {Command::DeletePage, {{0, kEdit}}},
        {Command::NumberPages, {{0, kEdit}}},
        {Command::RemovePageNumbers, {{0, kEdit}}},
        {Command::StampText, {{0, kEdit}}},
        {Command::StampImage, {{0, kEdit}, {5, kRead}}},
        {Command::RemoveTaggedContent, {{0, kEdit}}},
        {Command::AddHeadersFooters, {{0, kEdit}}},
        {Command::RemoveHeadersFooters, {{0, kEdit}}},
        {Command::DocumentInfo, {{0, kRead}}},
        {Command::OpenForUser, {{0, kRead}}},
        {Command::SaveActive, {{1, kWrite}}},
        {Command::AssembleDocument, {{0, kWrite}}},
        {Command::DrawMasks, {{0, kEdit}}},
        {Command::RenderView, {{0, kRead}}},
        {Command::CompositeJob, {{0, kEdit}, {66, kRead}}},
    };
    return table;
}

// A count field, bounded by the arguments there are.
std::size_t CountAt(const std::vector<std::string>& args, std::size_t index) {
    if (index >= args.size())
        return 0;
    long long count = LeadingNumber(args[index]);
    // Clamping to args.size() keeps first + count from overflowing; e.g. "5" with three arguments
    // gives 3, and "-2" or "x" gives 0.
    return count <= 0 ? 0 : static_cast<std::size_t>(std::min<long long>(count, args.size()));
}

// Source files in a run of `count` fields from `first`; blank-page items start with '*'.
void AddSources(const std::vector<std::string>& args, std::size_t first, std::size_t count,
                bool blankItems, std::vector<PathField>* fields) {
    // Stops at the end of the arguments even when the count claims more. With blankItems, an item
    // starting with '*' is a blank page and is skipped, but an empty item is still taken as a read
    // path.
    for (std::size_t i = first; i < first + count && i < args.size(); ++i)
        if (!blankItems || args[i].empty() || args[i][0] != '*')
            fields->push_back({i, kRead});
}

} // namespace

std::vector<PathField> PathFields(int command, const std::vector<std::string>& args) {
    std::vector<PathField> fields;
    // Fixed positions past the end of the arguments are skipped, so a short argument list yields
    // only the paths it holds.
    for (const FixedPaths& entry : FixedPathTable())
        if (+entry.command == command)
            for (const PathField& field : entry.fields)
                if (field.index < args.size())
                    fields.push_back(field);
    // 2062: destination, item count N, insert flags, then N items (a file or a blank page).
    if (command == +Command::MergePages)
        AddSources(args, 3, CountAt(args, 1), true, &fields);
    // 2101: destination, N1 source files, N2, N3, then the N1 source paths.
    if (command == +Command::AssembleDocument)
        AddSources(args, 4, CountAt(args, 1), false, &fields);
    // Fixed fields come first, then variable sources. E.g. MergePages with {dst, "2", flags,
    // a.pdf, *} gives index 0 edit and index 3 read; the '*' at index 4 is skipped.
    return fields;
}

} // namespace qbclient
