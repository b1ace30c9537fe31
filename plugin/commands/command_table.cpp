#include "commands/command_table.h"

#include "channel/call_channel.h"
#include "commands/document_info.h"
#include "commands/font_list.h"
#include "commands/image_import.h"
#include "commands/masks.h"
#include "commands/page_image_files.h"
#include "commands/page_queries.h"
#include "commands/rendering.h"
#include "commands/stamp_removal.h"
#include "protocol/commands.h"

#include <iterator>

namespace qbsupport {
namespace {

using qbprotocol::Command;

// A row from the command's protocol name: its number, "Cmd<name>" and the handler Cmd<name>.
#define QB_ROW(name)                                                                               \
    { +Command::name, "Cmd" #name, &Cmd##name }

// Each command joins this table when its handler is built; its file is commands/<family>.cpp.
constexpr CommandEntry kCommands[] = {
    QB_ROW(SetInfo),              // document_info
    QB_ROW(GetInfo),              // document_info
    QB_ROW(PageCount),            // document_info
    QB_ROW(Security),             // document_info
    QB_ROW(DocumentInfo),         // document_info
    QB_ROW(WriteFontList),        // font_list
    QB_ROW(Thumbnail),            // rendering
    QB_ROW(RenderView),           // rendering
    QB_ROW(RenderToFile),         // page_image_files
    QB_ROW(GetPageRotation),      // page_queries
    QB_ROW(GetPageRotationShort), // page_queries
    QB_ROW(GetPageSize),          // page_queries
    QB_ROW(GetCropBox),           // page_queries
    QB_ROW(GetMediaBox),          // page_queries
    QB_ROW(DrawPage),             // page_queries
    QB_ROW(SetPageRotation),      // page_queries
    QB_ROW(DeletePage),           // page_queries
    QB_ROW(ImageToPdf),           // image_import
    QB_ROW(RemovePageNumbers),    // stamp_removal
    QB_ROW(RemoveTaggedContent),  // stamp_removal
    QB_ROW(DrawMasks),            // masks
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
    const CommandEntry* entry = FindCommand(command);
    if (entry == nullptr)
        return 0;
    // Handlers do not throw; should one ever do, the request fails instead of the host.
    try {
        return entry->handler(args, argLength, reply);
    } catch (...) {
        return 0;
    }
}

} // namespace qbsupport
