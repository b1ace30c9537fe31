/*
 * Supplies qbcall's help: one top-level usage summary and a fixed table holding the longer help of
 * each named subcommand, with its usage lines, what it does and an example. SubcommandHelp finds a
 * table entry by scanning for an exact name, and AsksForHelp tells whether any argument is -h or
 * --help, so a caller can combine the two to print one subcommand's help instead of making a call.
 * Every text is a string literal, so each returned pointer stays valid for the whole run and is
 * never to be freed. No state is shared, and the functions may be called in any order.
 */
#include "help_text.h"

#include <algorithm>

namespace qbcall {
namespace {

// Pairs a subcommand name with its help text. Both members point at string literals, so the table
// owns no memory and can be built at compile time, which is what lets kHelp be constexpr.
struct Help {
    // Compared by exact, case-sensitive content with the name the user gave, e.g. "stamp-text". A
    // shortened or differently cased name such as "Stamp-Text" finds nothing, and if two entries
    // had the same name only the first could ever be returned.
    const char* name;
    // The whole help, handed back unchanged by SubcommandHelp: usage lines, a description and one
    // or more example lines, ending in a newline. Long texts are written as adjacent literals that
    // the compiler joins into one. A newline therefore appears only where a \n is written, not
    // where the source line breaks, as in the header-footer and compose examples that continue on
    // the next source line.
    const char* text;
};

// One entry per named subcommand, 25 in all, with no name repeated, so their order does not affect
// lookup. A subcommand left out of this table gets null from SubcommandHelp, and so does a command
// number such as 1003, which has no entry. The texts state defaults and rules, such as the
// qbcall_text and Korv_Picture tags, 48-point text, margins of 10,10 mm and pages counted from 1.
// Nothing in this file ties them to how the arguments are parsed, so changing an option or a
// default means editing its text here by hand, and also its one-line summary in UsageText.
constexpr Help kHelp[] = {
    {"import", "usage: qbcall [--progress] [--json] import IMAGE PDF [--text-layer LANGS]\n"
               "Turns a scanned TIFF (every page) or a JPEG into a new PDF; Ctrl-C cancels.\n"
               "--text-layer eng+jpn gives each page an invisible layer of the text recognised\n"
               "on it (searchable, selectable); off imports pictures only. Without it the\n"
               "host's setting [Import] TextLayer decides (off when unset).\n"
               "example: qbcall --progress import scan.tif scan.pdf --text-layer eng+jpn\n"},
    {"thumbnail", "usage: qbcall thumbnail PDF PAGE WIDTH HEIGHT OUT\n"
                  "Draws page PAGE (the first is 1) into a WIDTH x HEIGHT bitmap; 0 0 keeps the\n"
                  "page's size. OUT ends in .png (a PNG) or .bmp (a BMP).\n"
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
    {"stamp-text",
     "usage: qbcall stamp-text PDF TEXT [--size PT] [--angle DEG] [--fill 0xBBGGRR]\n"
     "       [--stroke 0xBBGGRR] [--transparency PERCENT] [--render fill|stroke|fill-stroke|\n"
     "       invisible] [--pages FIRST-LAST] [--select odd|even|all] [--behind] [--tag TAG]\n"
     "       [--blank-pages]\n"
     "Writes TEXT across the middle of the pages (default: all, 48 points, black, angle 0,\n"
     "tag qbcall_text), in the default stamp font. `remove-stamps PDF TAG` takes it off.\n"
     "example: qbcall stamp-text scan.pdf DRAFT --angle 45 --fill 0x0000FF --transparency 50\n"},
    {"number-pages",
     "usage: qbcall number-pages PDF [--start N] [--pages FIRST-LAST] [--position PLACE]\n"
     "       [--margins H,V] [--size PT] [--font NAME] [--prefix T] [--suffix T]\n"
     "       [--even-position PLACE] [--even-margins H,V] [--even-size PT] [--even-font NAME]\n"
     "       [--even-prefix T] [--even-suffix T] [--select odd|even|all] [--blank-pages]\n"
     "       qbcall number-pages PDF --simple [--start N] [--pages FIRST-LAST] [--offset MM]\n"
     "       [--distance MM] [--size PT] [--font NAME]\n"
     "Numbers the pages from N (default 1). PLACE is top-left, top-centre, top-right,\n"
     "bottom-left, bottom-centre (default) or bottom-right; margins in millimetres (10,10);\n"
     "10 points of Helvetica. --even-* options apply to even pages (default: as odd ones).\n"
     "--simple centres the bare number along the bottom edge (font default Courier).\n"
     "`remove-stamps PDF` takes the numbers off.\n"
     "example: qbcall number-pages scan.pdf --prefix \"Page \" --position bottom-right\n"},
    {"header-footer",
     "usage: qbcall header-footer PDF [--header-left T] [--header-centre T] [--header-right T]\n"
     "       [--footer-left T] [--footer-centre T] [--footer-right T] [--font NAME] [--size PT]\n"
     "       [--margins H,V] [--centre-offset MM] [--offset N] [--format] [--pages FIRST-LAST]\n"
     "       [--select odd|even|all] [--blank-pages]\n"
     "Puts the texts along the top and bottom of the pages (10 points of Helvetica, margins\n"
     "10,10 mm, whole numbers). With --format, %d in a text is the page number: the page's\n"
     "index plus --offset (default 1, so the first page is 1); %% is a percent sign.\n"
     "example: qbcall header-footer scan.pdf --header-left Minutes --footer-centre \"- %d -\" "
     "--format\n"},
    {"remove-header-footer",
     "usage: qbcall remove-header-footer PDF [--header-left] [--header-centre] [--header-right]\n"
     "       [--footer-left] [--footer-centre] [--footer-right] [--pages FIRST-LAST]\n"
     "       [--select odd|even|all]\n"
     "Takes the named header and footer texts off the pages (without a name: all six).\n"
     "example: qbcall remove-header-footer scan.pdf --footer-centre --pages 2-\n"},
    {"insert",
     "usage: qbcall insert DEST.pdf AFTER SOURCE.pdf [--from N] [--count N] [--bookmarks]\n"
     "                     [--threads] [--all]\n"
     "Inserts pages of SOURCE.pdf (from page N, the first is 1; all to its end without\n"
     "--count) into DEST.pdf after its page AFTER (0: at the front, end: after the last).\n"
     "--bookmarks and --threads bring the source's bookmarks and article threads along,\n"
     "--all both. A missing DEST.pdf is created; SOURCE.pdf is never changed.\n"
     "example: qbcall insert report.pdf 2 annex.pdf --from 3 --count 2 --bookmarks\n"},
    {"merge",
     "usage: qbcall merge DEST.pdf ITEM... [--bookmarks] [--threads] [--all]\n"
     "Appends one page per ITEM to DEST.pdf (created when missing). An ITEM is\n"
     "FILE.pdf:PAGE[:ROTATION] (PAGE from 1) or blank:WxH[:ROTATION], a blank page of W by H\n"
     "points (H 0: the size of the page before it). ROTATION +90, +180, +270 turns the page,\n"
     "0, 90, 180, 270 sets its rotation; rotations apply to the first pages of DEST.pdf.\n"
     "example: qbcall merge out.pdf a.pdf:1 blank:595x842 b.pdf:3:+90\n"},
    {"assemble",
     "usage: qbcall assemble OUT.pdf --source FILE.pdf[:delete=A-B,C,...]... [--blank WxH]...\n"
     "                       [--order P1,P2,...] [--rotate PAGE:ROTATION,...] [--bookmarks]\n"
     "                       [--threads] [--all]\n"
     "Writes OUT.pdf anew: the pages of each source in turn (without the pages deleted, from\n"
     "1), then the blank pages of W by H points. --order gives the place (from 1) of each of\n"
     "these pages in OUT.pdf; --rotate turns pages of OUT.pdf (ROTATION as for merge).\n"
     "Sources are never changed.\n"
     "example: qbcall assemble out.pdf --source a.pdf:delete=1-2 --source b.pdf --blank "
     "595x842 --order 3,1,2,4 --rotate 1:+90\n"},
    {"stamp-image",
     "usage: qbcall stamp-image PDF PICTURE.bmp --layout N [--key none|top-left|top-right|\n"
     "         bottom-left|bottom-right|0xBBGGRR] [--opacity PERCENT] [--pages FIRST-LAST]\n"
     "         [--select odd|even|all] [--behind] [--tag TAG] [--blank-pages]\n"
     "Stamps the picture on every page (or --pages, the first is 1; FIRST- to the end), on\n"
     "top, opaque, tagged Korv_Picture unless told otherwise. --key makes a colour\n"
     "transparent: a corner pixel's or 0xBBGGRR. --blank-pages also stamps inserted blank\n"
     "pages. Layouts, by number or name, as the reader sees the page:\n"
     "   1 tile          2 stretch       3 centre\n"
     "   4 top-left      5 top-right     6 bottom-left    7 bottom-right\n"
     "   8 middle-left   9 middle-top   10 middle-right  11 middle-bottom\n"
     "example: qbcall stamp-image scan.pdf logo.bmp --layout middle-top --opacity 50\n"
     "         qbcall remove-stamps scan.pdf Korv_Picture   (takes it off again)\n"},
    {"compose",
     "usage: qbcall compose PDF --job FILE\n"
     "       qbcall compose --print-fields --job FILE [PDF]\n"
     "Runs a stamping job on PDF in one pass and saves it once: removes stamps of earlier runs,\n"
     "then draws masks, page numbers, headers and footers, a text stamp and a picture. FILE\n"
     "holds the job as a JSON object (comments allowed); every key is optional, and a section\n"
     "that is there turns its step on. A failed job leaves PDF as it was. --print-fields\n"
     "prints the fields of command 3000 the job becomes (number, tab, value) and sends\n"
     "nothing. Pages count from 1: \"pages\" is \"FIRST-LAST\", \"FIRST-\" (to the end) or\n"
     "one page (default all), \"select\" is odd, even or all (default). Paths are relative\n"
     "to the folder qbcall runs in. Keys, with their defaults:\n"
     "  includeBlankPages false   inserted blank pages take part (a step draws on them only\n"
     "                            when its own blankPages is true too)\n"
     "  remove [ ]                stamps of earlier runs to take off first: pageNumbers,\n"
     "                            headerLeft, headerCentre, headerRight, footerLeft,\n"
     "                            footerCentre, footerRight, textStamp, imageStamp (the last\n"
     "                            two: stamps with this job's text or picture tag)\n"
     "  masks { pages, select, replace true (earlier masks go first),\n"
     "          boxes [ {position 1 (1-9, the CODE of mask), left, top, right, bottom\n"
     "          (whole points)} ] }   white rectangles; at least one box\n"
     "  numbers { start 1, pages, select, blankPages false,\n"
     "            position bottom-centre (top-left, top-centre, top-right, bottom-left,\n"
     "            bottom-right), horizontalMargin 10, verticalMargin 10 (mm), size 10 (pt),\n"
     "            font Helvetica, prefix \"\", suffix \"\",\n"
     "            even { the style keys again, for even pages; default: as above } }\n"
     "  headerFooter { pages, select, offset 1 (page number = page index + offset),\n"
     "                 blankPages false, header { ... }, footer { ... } }, each band with\n"
     "                 font Helvetica, size 10 (pt), left, centre, right \"\" (texts),\n"
     "                 leftMargin 10, rightMargin 10, centreOffset 0, verticalMargin 10 (mm);\n"
     "                 sizes and margins in whole numbers; %d in a text is the page number,\n"
     "                 %% a percent sign\n"
     "  textStamp { text (needed), size 48 (pt), angle 0 (degrees), fill \"0x000000\",\n"
     "              stroke \"0x000000\" (0xBBGGRR), transparency 0 (percent), render fill\n"
     "              (stroke, fill-stroke, invisible), tag qbcall_text, pages, select,\n"
     "              blankPages false, behind false }\n"
     "  imageStamp { picture (needed, a .bmp), layout centre (1-11 or a name, as in\n"
     "               stamp-image), key none (top-left, top-right, bottom-left, bottom-right,\n"
     "               \"0xBBGGRR\"), opacity 100 (percent), tag Korv_Picture, pages, select,\n"
     "               blankPages false, behind false }\n"
     "  stampOrder text-first      or image-first: which stamp is drawn first when both are\n"
     "                            on top (the later one covers the earlier) or both behind\n"
     "                            (the later one lies lowest); with one behind and one on top\n"
     "                            the order cannot show and is ignored\n"
     "Steps run in the order masks, numbers, headers and footers, stamps, page by page.\n"
     "example job.json:\n"
     "  { \"remove\": [\"pageNumbers\"],\n"
     "    \"numbers\": { \"pages\": \"2-\", \"position\": \"bottom-right\", \"prefix\": \"Page \" "
     "},\n"
     "    \"headerFooter\": { \"header\": { \"left\": \"Minutes\", \"right\": \"%d\" } },\n"
     "    \"textStamp\": { \"text\": \"DRAFT\", \"angle\": 45, \"transparency\": 50 },\n"
     "    \"masks\": { \"boxes\": [ { \"left\": 0, \"top\": 60, \"right\": 200, \"bottom\": 0 } ] "
     "} }\n"
     "example: qbcall compose scan.pdf --job job.json\n"
     "         qbcall compose --print-fields --job job.json scan.pdf\n"},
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

// Returns one literal built from joined pieces, so every call yields the same text, valid for the
// whole run, with no allocation. It gives a one-line summary of every subcommand that has a kHelp
// entry, the four quiet commands on a single line, then the global options, the exit codes and two
// examples. The fuller text for one subcommand lives in kHelp, reached through `qbcall COMMAND
// --help` as the text itself says.
const char* UsageText() {
    // The exit codes 0 to 4 and the default runtime dir given here are only words. They must agree
    // with the values the program returns and the dir it looks in, and this text cannot check
    // that. The option and command columns are aligned with spaces, so renaming an option or
    // command needs its padding adjusted to keep the descriptions lined up.
    return "usage: qbcall [OPTION...] COMMAND ARG...\n"
           "COMMAND is a command number (its arguments follow in order) or one of:\n"
           "  import IMAGE PDF [--text-layer LANGS] a TIFF or JPEG to a new PDF\n"
           "  thumbnail PDF PAGE W H OUT            a page as a .bmp or .png\n"
           "  view PDF PAGE W H ZOOM X Y OUT        a zoomed, scrolled view of a page\n"
           "  draw PDF PAGE --size WxH --zoom PERCENT [--offset X,Y] --out FILE\n"
           "  mask PDF FIRST LAST CODE:L,T,R,B...   white masks on pages\n"
           "  remove-stamps PDF [TAG]               stamps with TAG, or all page numbers\n"
           "  stamp-text PDF TEXT [--angle DEG ...]  a line of text across the pages\n"
           "  number-pages PDF [--position PLACE ...] page numbers (--simple: centred)\n"
           "  header-footer PDF [--header-left T ...] headers and footers\n"
           "  remove-header-footer PDF [--footer-centre ...]\n"
           "  stamp-image PDF PICTURE.bmp --layout N [OPTION...]   a picture on pages\n"
           "  compose PDF --job FILE                stamps, numbers, masks in one pass (JSON job)\n"
           "  fonts OUT.txt                         the usable font names\n"
           "  convert INPUT OUTPUT.pdf              a file converted through the viewer\n"
           "  viewer-operation FILE                 the viewer's print dialog on a file\n"
           "  open-for-user FILE [--wait]           a file opened in the viewer for the user\n"
           "  save-active OUTPUT.pdf                the viewer's active document saved, closed\n"
           "  close-document FILE                   the viewer's document of FILE closed\n"
           "  insert DEST AFTER SOURCE [--from N] [--count N]   pages of one PDF into another\n"
           "  merge DEST ITEM...                    single pages and blank pages appended\n"
           "  assemble OUT --source FILE[:delete=A-B]... [--blank WxH]... [--order ...]\n"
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

// Scans kHelp from the front and compares each name with `name` by content, since std::string's ==
// against a const char* compares characters, not pointers. For example "merge" returns the merge
// entry's text, while "merg", "1003" or an empty string run through every entry and get null. The
// table is short enough that a linear scan needs no index.
const char* SubcommandHelp(const std::string& name) {
    // Iterates by reference, so no Help is copied; the first entry whose name matches ends the
    // search.
    for (const Help& help : kHelp)
        if (name == help.name)
            return help.text;
    // Null, not an empty string, marks an unknown name, so callers must test the pointer before
    // printing it.
    return nullptr;
}

// Looks at every argument, not only the first, so "import scan.tif out.pdf --help" counts as well
// as "--help import". Only the exact strings -h and --help match: "--help=import" and "-H" do not.
// Any argument that is exactly -h does match, even one given as a value, such as the TEXT of
// stamp-text.
bool AsksForHelp(const std::vector<std::string>& args) {
    // std::any_of stops at the first match and returns false for an empty range, so an empty
    // argument list is never a help request here.
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "-h" || a == "--help"; });
}

} // namespace qbcall
