#include "commands/command_table.h"

#include "channel/arguments.h"
#include "channel/call_channel.h"
#include "commands/assembly.h"
#include "commands/composite_job.h"
#include "commands/document_info.h"
#include "commands/font_list.h"
#include "commands/headers_footers.h"
#include "commands/image_import.h"
#include "commands/image_stamp.h"
#include "commands/masks.h"
#include "commands/page_image_files.h"
#include "commands/page_numbers.h"
#include "commands/page_queries.h"
#include "commands/path_arguments.h"
#include "commands/rendering.h"
#include "commands/stamp_removal.h"
#include "commands/text_stamp.h"
#include "commands/viewer.h"
#include "protocol/commands.h"

#include <iterator>

namespace qbsupport {
namespace {

using qbprotocol::Command;

// A row from the command's protocol name: its number, "Cmd<name>" and the handler Cmd<name>,
// the fields that hold paths and the one written as a new file.
#define QB_ROW(name, paths, output)                                                                \
    { +Command::name, "Cmd" #name, &Cmd##name, paths, output }

constexpr uint32_t kFirst = 1u << 0;
constexpr uint32_t kSecond = 1u << 1;
constexpr uint32_t kFifth = 1u << 4;
constexpr uint32_t kSixth = 1u << 5;
constexpr uint32_t kSeventh = 1u << 6;
constexpr int32_t kNone = -1;

// Each command joins this table when its handler is built; its file is commands/<family>.cpp.
constexpr CommandEntry kCommands[] = {
    QB_ROW(SetInfo, kFirst, kNone),              // document_info
    QB_ROW(GetInfo, kFirst, kNone),              // document_info
    QB_ROW(PageCount, kFirst, kNone),            // document_info
    QB_ROW(Security, kFirst, kNone),             // document_info
    QB_ROW(DocumentInfo, kFirst, kNone),         // document_info
    QB_ROW(WriteFontList, kFirst, kNone),        // font_list
    QB_ROW(Thumbnail, kFirst, kNone),            // rendering
    QB_ROW(RenderView, kFirst, kNone),           // rendering
    QB_ROW(RenderToFile, kFirst | kFifth, 4),    // page_image_files
    QB_ROW(GetPageRotation, kFirst, kNone),      // page_queries
    QB_ROW(GetPageRotationShort, kFirst, kNone), // page_queries
    QB_ROW(GetPageSize, kFirst, kNone),          // page_queries
    QB_ROW(GetCropBox, kFirst, kNone),           // page_queries
    QB_ROW(GetMediaBox, kFirst, kNone),          // page_queries
    QB_ROW(DrawPage, kFirst, kNone),             // page_queries
    QB_ROW(SetPageRotation, kFirst, kNone),      // page_queries
    QB_ROW(DeletePage, kFirst, kNone),           // page_queries
    QB_ROW(ImageToPdf, kFirst | kSecond, 1),     // image_import
    QB_ROW(RemovePageNumbers, kFirst, kNone),    // stamp_removal
    QB_ROW(RemoveTaggedContent, kFirst, kNone),  // stamp_removal
    QB_ROW(DrawMasks, kFirst, kNone),            // masks
    QB_ROW(StampImage, kFirst | kSixth, kNone),  // image_stamp

    QB_ROW(ConvertViaViewer, kFirst | kSecond, 1), // viewer
    QB_ROW(ViewerOperation, kFirst, kNone),        // viewer
    QB_ROW(OpenForUser, kFirst, kNone),            // viewer
    QB_ROW(SaveActive, kSecond, kNone),            // viewer
    QB_ROW(CloseViewerDocument, kFirst, kNone),    // viewer

    QB_ROW(StampText, kFirst, kNone),            // text_stamp
    QB_ROW(NumberPages, kFirst, kNone),          // page_numbers
    QB_ROW(NumberPagesSimple, kFirst, kNone),    // page_numbers
    QB_ROW(AddHeadersFooters, kFirst, kNone),    // headers_footers
    QB_ROW(RemoveHeadersFooters, kFirst, kNone), // headers_footers
    QB_ROW(CompositeJob, kFirst, kNone),         // composite_job; checks its picture's path

    // assembly; 2062 and 2101 check the paths among their items and sources themselves
    QB_ROW(InsertPages, kFirst | kSeventh, kNone),
    QB_ROW(MergePages, kFirst, kNone),
    QB_ROW(AssembleDocument, kFirst, kNone),
};

#undef QB_ROW

} // namespace

const CommandEntry* FindCommand(int32_t number) {
    for (const CommandEntry& entry : kCommands)
        if (entry.number == number)
            return &entry;
    return nullptr;
}

const CommandEntry* CommandTable(std::size_t* count) {
    *count = std::size(kCommands);
    return kCommands;
}

int32_t DispatchCommand(int32_t command, char* args, int32_t& argLength, ReplyBlock reply) {
    SetCallError(0);
    // Whatever the area held before (the request's own tail) must never read as a reply.
    ClearReply(reply);
    const CommandEntry* entry = FindCommand(command);
    if (entry == nullptr)
        return 0;
    if (const char* refusal = RefusePaths(*entry, ArgumentFields(args, argLength))) {
        PutText(reply, refusal);
        return 0;
    }
    // Handlers do not throw; should one ever do, the request fails instead of the host.
    try {
        return entry->handler(args, argLength, reply);
    } catch (...) {
        return 0;
    }
}

} // namespace qbsupport
