// Every command number the plug-in may be asked to carry out. QB_COMMANDS is the one list:
// the enumeration below, the plug-in's command table and the client's tables grow from it.
#pragma once

#include <cstdint>

// X(number, name): name is the command's handler without its "Cmd" prefix.
#define QB_COMMANDS(X)                                                                             \
    X(1001, SetInfo)                                                                               \
    X(1002, GetInfo)                                                                               \
    X(1003, PageCount)                                                                             \
    X(1004, Security)                                                                              \
    X(1051, Thumbnail)                                                                             \
    X(1052, GetPageRotation)                                                                       \
    X(1053, GetPageSize)                                                                           \
    X(1054, DrawPage)                                                                              \
    X(1201, CloseViewerDocument)                                                                   \
    X(2051, RenderToFile)                                                                          \
    X(2053, ConvertViaViewer)                                                                      \
    X(2054, ViewerOperation)                                                                       \
    X(2055, ImageToPdf)                                                                            \
    X(2056, WriteFontList)                                                                         \
    X(2057, NumberPagesSimple)                                                                     \
    X(2061, InsertPages)                                                                           \
    X(2062, MergePages)                                                                            \
    X(2063, GetPageRotationShort)                                                                  \
    X(2064, GetCropBox)                                                                            \
    X(2065, GetMediaBox)                                                                           \
    X(2066, SetPageRotation)                                                                       \
    X(2067, DeletePage)                                                                            \
    X(2068, NumberPages)                                                                           \
    X(2069, RemovePageNumbers)                                                                     \
    X(2070, StampText)                                                                             \
    X(2071, StampImage)                                                                            \
    X(2072, RemoveTaggedContent)                                                                   \
    X(2075, AddHeadersFooters)                                                                     \
    X(2076, RemoveHeadersFooters)                                                                  \
    X(2080, DocumentInfo)                                                                          \
    X(2090, OpenForUser)                                                                           \
    X(2091, SaveActive)                                                                            \
    X(2101, AssembleDocument)                                                                      \
    X(2102, DrawMasks)                                                                             \
    X(2201, RenderView)                                                                            \
    X(3000, CompositeJob)

namespace qbprotocol {

// Each X(number, name) entry becomes the enumerator name = number, so Command::PageCount is 1003
// and Command::CompositeJob is 3000; the int32_t base keeps the values at the width of the command
// numbers used elsewhere.
enum class Command : int32_t {
// The helper macro is defined only for this one expansion and undefined straight after, so its
// name cannot clash with any other expansion of QB_COMMANDS.
#define QB_COMMAND_ENUMERATOR(number, name) name = number,
    QB_COMMANDS(QB_COMMAND_ENUMERATOR)
#undef QB_COMMAND_ENUMERATOR
};

// Unary plus turns a scoped enumerator back into its plain number, so +Command::StampText gives
// 2070 wherever an int32_t is wanted, with no cast written out at each use.
constexpr int32_t operator+(Command command) {
    return static_cast<int32_t>(command);
}

// True for exactly the 36 numbers above.
constexpr bool IsCommand(int32_t number) {
// Each entry expands to "number == value ||", and the false after the expansion closes the chain.
// IsCommand(2070) stops at StampText and returns true. A number inside a gap of the list, such as
// 2052, 2058 or 2073, matches no entry and reaches that closing false. Because the function is
// constexpr, a constant argument can be checked at compile time.
#define QB_COMMAND_MATCH(value, name) number == value ||
    return QB_COMMANDS(QB_COMMAND_MATCH) false;
#undef QB_COMMAND_MATCH
}

} // namespace qbprotocol
