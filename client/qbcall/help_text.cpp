#include "help_text.h"

#include <algorithm>

namespace qbcall {
namespace {

struct Help {
    const char* name;
    const char* text;
};

constexpr Help kHelp[] = {
    {"import", "usage: qbcall [--progress] [--json] import IMAGE PDF\n"
               "Turns a scanned TIFF (every page) or a JPEG into a new PDF; Ctrl-C cancels.\n"
               "example: qbcall --progress import scan.tif scan.pdf\n"},
    {"thumbnail", "usage: qbcall thumbnail PDF PAGE WIDTH HEIGHT OUT\n"
                  "Draws page PAGE (the first is 1) into a WIDTH x HEIGHT bitmap; 0 0 keeps the\n"
                  "page's size. OUT ending in .png is a PNG, else a BMP.\n"
                  "example: qbcall thumbnail scan.pdf 1 200 280 page1.png\n"},
    {"view", "usage: qbcall view PDF PAGE WIDTH HEIGHT ZOOM X Y OUT\n"
             "Draws page PAGE (the first is 1) at ZOOM (1 = 100 %, 0 = fit), scrolled by X,Y\n"
             "points, into a WIDTH x HEIGHT bitmap.\n"
             "example: qbcall view scan.pdf 1 400 300 2 0 0 corner.png\n"},
    {"draw", "usage: qbcall draw PDF PAGE --size WxH --zoom PERCENT [--offset X,Y] --out FILE\n"
             "Has the host draw page PAGE (the first is 1) into a window surface of qbcall's.\n"
             "example: qbcall draw scan.pdf 1 --size 400x300 --zoom 50 --out drawn.png\n"},
    {"mask", "usage: qbcall mask PDF FIRST LAST CODE:L,T,R,B...\n"
             "Lays white masks on pages FIRST to LAST (the first page is 1), replacing earlier\n"
             "masks. CODE 1-9 names the position; L,T,R,B is the rectangle in whole points.\n"
             "example: qbcall mask scan.pdf 1 -1 1:0,792,50,742   (-1: the last page)\n"},
    {"remove-stamps", "usage: qbcall remove-stamps PDF [TAG]\n"
                      "Removes the stamps tagged TAG, or without TAG all page numbers.\n"
                      "example: qbcall remove-stamps scan.pdf\n"},
    {"fonts", "usage: qbcall fonts OUT.txt\n"
              "Writes the names of the fonts the stamps can use into OUT.txt, one a line.\n"
              "example: qbcall fonts fonts.txt\n"},
    {"convert", "usage: qbcall convert INPUT OUTPUT.pdf\n"
                "Opens INPUT in the host's viewer (a PDF, or a TIFF, JPEG, PNG, SVG, XPS, EPUB or\n"
                "CBZ file it converts) and saves it as OUTPUT.pdf (PDF 1.4, fast web view).\n"
                "example: qbcall convert drawing.svg drawing.pdf\n"},
    {"viewer-operation", "usage: qbcall viewer-operation FILE\n"
                         "Opens FILE in the viewer, shows the main window while the viewer's\n"
                         "print dialog runs on it, then closes it.\n"
                         "example: qbcall viewer-operation scan.pdf\n"},
    {"open-for-user", "usage: qbcall open-for-user FILE [--wait]\n"
                      "Opens FILE in the viewer for the user. --wait waits until the host\n"
                      "reports the document open and prints the error code it carries.\n"
                      "example: qbcall open-for-user scan.pdf --wait\n"},
    {"save-active", "usage: qbcall save-active OUTPUT.pdf\n"
                    "Saves the document the user has in front in the viewer as OUTPUT.pdf\n"
                    "(PDF 1.3) and closes it.\n"
                    "example: qbcall save-active edited.pdf\n"},
    {"close-document", "usage: qbcall close-document FILE\n"
                       "Closes, without saving, the viewer's document opened from FILE (the\n"
                       "first one, when it is open twice).\n"
                       "example: qbcall close-document scan.pdf\n"},
    {"last-error", "usage: qbcall [--json] last-error\n"
                   "Prints the plug-in's last error code.\nexample: qbcall last-error\n"},
    {"busy", "usage: qbcall [--json] busy\n"
             "Prints 1 while the plug-in runs a command, else 0.\nexample: qbcall busy\n"},
    {"main-window", "usage: qbcall [--json] main-window\n"
                    "Prints the handle of the host's main window.\nexample: qbcall main-window\n"},
    {"refresh-toolbar", "usage: qbcall refresh-toolbar\n"
                        "Has the plug-in redraw its toolbar.\nexample: qbcall refresh-toolbar\n"},
};

} // namespace

const char* UsageText() {
    return "usage: qbcall [OPTION...] COMMAND ARG...\n"
           "COMMAND is a command number (its arguments follow in order) or one of:\n"
           "  import IMAGE PDF                      a TIFF or JPEG to a new PDF\n"
           "  thumbnail PDF PAGE W H OUT            a page as a .bmp or .png\n"
           "  view PDF PAGE W H ZOOM X Y OUT        a zoomed, scrolled view of a page\n"
           "  draw PDF PAGE --size WxH --zoom PERCENT [--offset X,Y] --out FILE\n"
           "  mask PDF FIRST LAST CODE:L,T,R,B...   white masks on pages\n"
           "  remove-stamps PDF [TAG]               stamps with TAG, or all page numbers\n"
           "  fonts OUT.txt                         the usable font names\n"
           "  convert INPUT OUTPUT.pdf              a file converted through the viewer\n"
           "  viewer-operation FILE                 the viewer's print dialog on a file\n"
           "  open-for-user FILE [--wait]           a file opened in the viewer for the user\n"
           "  save-active OUTPUT.pdf                the viewer's active document saved, closed\n"
           "  close-document FILE                   the viewer's document of FILE closed\n"
           "  last-error | busy | main-window | refresh-toolbar\n"
           "Pages count from 1. `qbcall COMMAND --help` tells more about one.\n"
           "Options:\n"
           "  --runtime-dir D     the host's runtime dir (default: $QB_RUNTIME_DIR, ...)\n"
           "  --area-size BYTES   the call area's size (larger for large bitmaps)\n"
           "  --json              the reply as one JSON object\n"
           "  --out FILE          where 1051 and 2201 write their bitmap (.png or .bmp)\n"
           "  --progress          a progress bar on standard error\n"
           "  -h, --help          this text\n"
           "Paths may be relative to the working folder.\n"
           "Exit: 0 success, 1 the operation failed, 2 the request was refused or nothing\n"
           "answered, 3 usage (also an output that is the same file as an input), 4 --out\n"
           "could not be written.\n"
           "examples: qbcall --json 1003 scan.pdf          (the page count)\n"
           "          qbcall thumbnail scan.pdf 1 200 280 page1.png\n";
}

const char* SubcommandHelp(const std::string& name) {
    for (const Help& help : kHelp)
        if (name == help.name)
            return help.text;
    return nullptr;
}

bool AsksForHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "-h" || a == "--help"; });
}

} // namespace qbcall
