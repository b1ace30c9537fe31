/*
 * Maps request command numbers to handlers through a fixed table and runs the chosen handler.
 * FindCommand scans the table in order and returns the first entry with the number. CommandTable
 * exposes the table with its entry count. DispatchCommand resets the shared call error and calls
 * the handler, and unknown numbers and exceptions both come back as 0.
 */
#include "host/dispatch.h"

#include "documents/image_import.h"
#include "documents/info_commands.h"
#include "documents/page_image_files.h"
#include "documents/render_commands.h"
#include "pages/font_list.h"
#include "pages/page_queries.h"
#include "pages/remove_stamps.h"
#include "stamping/document_info.h"
#include "stamping/masks.h"

#include <iterator>

namespace qbsupport {
namespace {

// Each command joins this table when its handler is built.
constexpr CommandEntry kCommands[] = {
    {1001, "CmdSetInfo", &CmdSetInfo},
    {1002, "CmdGetInfo", &CmdGetInfo},
    {1003, "CmdPageCount", &CmdPageCount},
    {1004, "CmdSecurity", &CmdSecurity},
    {2056, "CmdWriteFontList", &CmdWriteFontList},
    {2080, "CmdDocumentInfo", &CmdDocumentInfo},
    {1051, "CmdThumbnail", &CmdThumbnail},
    {2201, "CmdRenderView", &CmdRenderView},
    {2051, "CmdRenderToFile", &CmdRenderToFile},
    {1052, "CmdGetPageRotation", &CmdGetPageRotation},
    {2063, "CmdGetPageRotationShort", &CmdGetPageRotationShort},
    {1053, "CmdGetPageSize", &CmdGetPageSize},
    {2064, "CmdGetCropBox", &CmdGetCropBox},
    {2065, "CmdGetMediaBox", &CmdGetMediaBox},
    {1054, "CmdDrawPage", &CmdDrawPage},
    {2066, "CmdSetPageRotation", &CmdSetPageRotation},
    {2067, "CmdDeletePage", &CmdDeletePage},
    {2055, "CmdImageToPdf", &CmdImageToPdf},
    {2069, "CmdRemovePageNumbers", &CmdRemovePageNumbers},
    {2072, "CmdRemoveTaggedContent", &CmdRemoveTaggedContent},
    {2102, "CmdDrawMasks", &CmdDrawMasks},
};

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
    // The error is reset before the lookup, so an unknown command also leaves the error at 0.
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
