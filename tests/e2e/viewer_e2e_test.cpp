// The viewer commands through qbhost and qbcall: conversion, the interactive operation, opening
// for the user and taking the result back, closing by path, and the busy rule.
#include "host_session.h"

#include "platform/window.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <zlib.h>

namespace {

using qbe2e::HostSession;
using qbkit::ReadFile;
using qbkit::RunProcess;

// Channel values 0-255 from the PPM; -1 in all three marks a failed render or parse.
struct Rgb {
    int r, g, b;
};

// The colour at the centre of a rendered page, from mutool's binary PPM.
Rgb CentreColour(const std::string& pdf, int page, const std::string& scratch) {
    std::string ppm = scratch + "/centre.ppm";
    // mutool renders the page at 36 dots per inch into a binary PPM in the scratch folder,
    // replacing the previous one on each call.
    qbkit::ProcessResult r =
        RunProcess({"mutool", "draw", "-q", "-r", "36", "-o", ppm, pdf, std::to_string(page)});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string bytes = ReadFile(ppm);
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Skips the single whitespace byte after the maximum value, so tellg then points at the first
    // pixel byte.
    in.get();
    // Three bytes per pixel, one per channel; for a 30 x 20 picture the centre pixel (15, 10)
    // starts (10 * 30 + 15) * 3 = 945 bytes after the header.
    std::size_t at = static_cast<std::size_t>(in.tellg()) +
                     (static_cast<std::size_t>(height / 2) * width + width / 2) * 3;
    // A non-P6 file or one too short to hold the centre pixel gives -1s, which ExpectColour then
    // fails on instead of reading past the data.
    if (magic != "P6" || at + 3 > bytes.size())
        return Rgb{-1, -1, -1};
    auto c = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    return Rgb{c(0), c(1), c(2)};
}

// One field of pdfinfo's report, without the padding.
std::string InfoField(const std::string& pdf, const std::string& key) {
    std::istringstream lines(RunProcess({"pdfinfo", pdf}).out);
    // Matches lines that start with the key and a colon, then drops the spaces pdfinfo pads the
    // value with: "Pages:           3" gives "3".
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return line.substr(line.find_first_not_of(' ', key.size() + 1));
    // A missing field returns text that no expected value equals and that names the key in the
    // failure message.
    return "(no " + key + ")";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void PutLe(std::string& out, uint32_t value, int bytes) {
    // Appends the lowest `bytes` bytes of value, lowest first: PutLe(out, 0x0102, 2) appends 0x02
    // then 0x01; higher bytes are dropped.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A ZIP archive of stored (uncompressed) members, enough for an XPS package.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string local, central;
    for (const auto& [name, data] : members) {
        // Members are stored with method 0, so the compressed and uncompressed sizes both equal
        // the data size and only the CRC-32 has to be computed.
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        auto size = static_cast<uint32_t>(data.size());
        std::string common; // version, flags, method, time, date, crc, sizes, name length
        PutLe(common, 20, 2), PutLe(common, 0, 2), PutLe(common, 0, 2), PutLe(common, 0, 2);
        PutLe(common, 0x21, 2), PutLe(common, crc, 4), PutLe(common, size, 4);
        PutLe(common, size, 4), PutLe(common, static_cast<uint32_t>(name.size()), 2);
        // The central record puts its signature and a version field in front of the fields it
        // shares with the local header.
        PutLe(central, 0x02014b50, 4), PutLe(central, 20, 2);
        central += common;
        PutLe(central, 0, 2), PutLe(central, 0, 2), PutLe(central, 0, 2), PutLe(central, 0, 2);
        // The local header offset is taken before `local` grows by this member, so it points at
        // this member's own header.
        PutLe(central, 0, 4), PutLe(central, static_cast<uint32_t>(local.size()), 4);
        central += name;
        // The local header reuses the shared fields and ends with a zero extra-field length before
        // the name and the raw data.
        PutLe(local, 0x04034b50, 4);
        local += common;
        PutLe(local, 0, 2);
        local += name + data;
    }
    std::string zip = local + central;
    // The end record: both disk numbers 0, the member count twice, the directory's size, then its
    // offset, which is local.size() because the directory follows all local data, then an empty
    // comment.
    PutLe(zip, 0x06054b50, 4), PutLe(zip, 0, 4);
    PutLe(zip, static_cast<uint32_t>(members.size()), 2);
    PutLe(zip, static_cast<uint32_t>(members.size()), 2);
    PutLe(zip, static_cast<uint32_t>(central.size()), 4);
    PutLe(zip, static_cast<uint32_t>(local.size()), 4), PutLe(zip, 0, 2);
    return zip;
}

// A one-page XPS document filled with one colour.
std::string SolidXps(const std::string& colour) {
    // The page is 96 by 72 units and the path covers all of it, so its centre shows the fill
    // colour.
    return StoredZip({
        {"[Content_Types].xml",
         "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
         "<Default Extension='rels' ContentType='application/"
         "vnd.openxmlformats-package.relationships+xml'/>"
         "<Default Extension='fdseq' ContentType='application/"
         "vnd.ms-package.xps-fixeddocumentsequence+xml'/>"
         "<Default Extension='fdoc' ContentType='application/"
         "vnd.ms-package.xps-fixeddocument+xml'/>"
         "<Default Extension='fpage' ContentType='application/vnd.ms-package.xps-fixedpage+xml'/>"
         "</Types>"},
        {"_rels/.rels",
         "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
         "<Relationship Type='http://schemas.microsoft.com/xps/2005/06/fixedrepresentation' "
         "Target='/doc.fdseq' Id='R1'/></Relationships>"},
        {"doc.fdseq", "<FixedDocumentSequence xmlns='http://schemas.microsoft.com/xps/2005/06'>"
                      "<DocumentReference Source='/doc.fdoc'/></FixedDocumentSequence>"},
        {"doc.fdoc", "<FixedDocument xmlns='http://schemas.microsoft.com/xps/2005/06'>"
                     "<PageContent Source='/page1.fpage'/></FixedDocument>"},
        {"page1.fpage", "<FixedPage xmlns='http://schemas.microsoft.com/xps/2005/06' "
                        "Width='96' Height='72'><Path Data='M 0,0 L 96,0 96,72 0,72 Z' "
                        "Fill='" +
                            colour + "'/></FixedPage>"},
    });
}

void ExpectColour(const Rgb& got, const Rgb& want) {
    // A tolerance of 40 per channel lets small colour differences from conversion through while
    // still telling red, green and blue apart.
    EXPECT_NEAR(got.r, want.r, 40);
    EXPECT_NEAR(got.g, want.g, 40);
    EXPECT_NEAR(got.b, want.b, 40);
}

TEST(E2eViewer, ConvertsWhatTheViewerImportsIntoPdf14) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    const std::string d = host.file("");
    // A two-frame TIFF becomes a two-page document, red then blue, as the first case expects.
    ASSERT_EQ(RunProcess({"convert", "-size", "60x40", "xc:red", "xc:blue", d + "two.tif"}).status,
              0);
    ASSERT_EQ(RunProcess({"convert", "-size", "60x40", "xc:lime", d + "green.jpg"}).status, 0);
    ASSERT_EQ(RunProcess({"convert", "-size", "60x40", "xc:blue", d + "blue.png"}).status, 0);
    qbkit::WriteFile(d + "green.xps", SolidXps("#00FF00"));
    qbkit::WriteFile(d + "red.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='80' "
                                    "height='60'><rect width='80' height='60' fill='red'/></svg>");
    struct Case {
        std::string input;
        int pages;
        std::vector<Rgb> colours; // the centre of each page
    } cases[] = {
        {"two.tif", 2, {{255, 0, 0}, {0, 0, 255}}},
        {"green.jpg", 1, {{0, 255, 0}}},
        {"blue.png", 1, {{0, 0, 255}}},
        {"red.svg", 1, {{255, 0, 0}}},
        {"green.xps", 1, {{0, 255, 0}}},
    };
    // ASSERT inside the loop ends the whole test at the first failed conversion, so later inputs
    // go unchecked after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string out = d + c.input + ".pdf";
        qbkit::ProcessResult r = host.Call({"convert", d + c.input, out});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // pdfinfo reports "Optimized: yes" for a linearized file, so each output must be a
        // linearized PDF 1.4.
        EXPECT_EQ(InfoField(out, "PDF version"), "1.4");
        EXPECT_EQ(InfoField(out, "Optimized"), "yes");
        EXPECT_EQ(InfoField(out, "Pages"), std::to_string(c.pages));
        // mutool numbers pages from 1 and the colour list from 0; the session folder serves as
        // mutool's scratch space.
        for (int page = 1; page <= c.pages; ++page)
            ExpectColour(CentreColour(out, page, host.file("")), c.colours[page - 1]);
    }
    // Every converted document was closed again.
    EXPECT_EQ(host.Ctl({"docs"}).out, "");
    // A file nobody converts fails with the host's reason and writes nothing.
    qbkit::WriteFile(d + "notes.txt", "plain words\n");
    // notes.txt is in no importable format: exit 1, the host's reason on standard error, and no
    // output file.
    qbkit::ProcessResult r = host.Call({"convert", d + "notes.txt", d + "notes.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "neither a PDF document nor a format")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d + "notes.pdf"));
}

// A request as the application writes it: header with the total size, then the fields.
std::string RawRequest(int command, const std::vector<std::string>& fields) {
    // Each field ends with a NUL, an empty field included, so the host can split them apart.
    std::string args;
    for (const std::string& f : fields)
        args += f + '\0';
    std::string head = "ACROBAT-PLUGIN-CALL:";
    std::string tail = ":" + std::to_string(command);
    // The size counts itself: find the number of digits that makes it add up.
    for (std::size_t digits = 1;; ++digits) {
        // For command 1003 with one 40-character path, args is 41 bytes; one digit gives 20 + 1 +
        // 5 + 1 + 41 = 68, which has two digits, so the loop tries two, gets 69 and returns a
        // header carrying 69.
        std::size_t total = head.size() + digits + tail.size() + 1 + args.size();
        if (std::to_string(total).size() == digits)
            return head + std::to_string(total) + tail + '\0' + args;
    }
}

TEST(E2eViewer, ABusyViewerRefusesEveryViewerCommandAndTouchesNothing) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    const std::string pdf = host.file("doc.pdf");
    qbkit::MakePdf(pdf, 2);
    ASSERT_EQ(host.Ctl({"open", pdf}).status, 0);
    // Modal on makes the viewer busy while one document stays open, so the later checks can show
    // nothing was done to it.
    ASSERT_EQ(host.Ctl({"modal", "on"}).status, 0);
    // The plug-in's own rule, for an application that does not ask first.
    const std::vector<std::pair<int, std::vector<std::string>>> requests = {
        {2053, {pdf, host.file("c.pdf")}},      {2054, {pdf}}, {2090, {pdf, "", "0"}},
        {2091, {"1", host.file("s.pdf"), "0"}}, {1201, {pdf}},
    };
    for (const auto& [command, fields] : requests) {
        SCOPED_TRACE(command);
        // Sent raw, with no busy check first, so the plug-in itself must refuse.
        qbe2e::RawCall call = host.Raw(RawRequest(command, fields));
        ASSERT_TRUE(call.answered);
        // The result text sits in the area's bytes 20 to 25, and last-error must report 2211 after
        // each refused command.
        EXPECT_EQ(call.area.substr(20, 6), "RET_NG");
        EXPECT_EQ(host.Call({"last-error"}).out, "2211\n");
    }
    // qbcall asks first, as the application does, and sends nothing.
    qbkit::ProcessResult r = host.Call({"1003", pdf});
    // Refused before anything is sent, qbcall exits with 2 rather than 1 and names the busy error
    // code.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.err, "viewer is busy (call error 2211)")) << r.err;

    // With modal off: no output files exist, the same single document is still open and active,
    // nothing was printed, and calls work again.
    ASSERT_EQ(host.Ctl({"modal", "off"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(host.file("c.pdf")));
    EXPECT_FALSE(std::filesystem::exists(host.file("s.pdf")));
    EXPECT_EQ(host.Ctl({"docs"}).out, "1\tactive\tdoc.pdf\t" + pdf + "\n");
    EXPECT_EQ(host.Ctl({"prints"}).out, "");
    EXPECT_EQ(host.Call({"1003", pdf}).status, 0);
}

TEST(E2eViewer, SaveActiveWritesPdf13AndClosesAndReportsAFailedSave) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    const std::string pdf = host.file("doc.pdf");
    qbkit::MakePdf(pdf, 3);

    // Nothing open: nothing to save.
    EXPECT_EQ(host.Call({"save-active", host.file("none.pdf")}).status, 1);
    // The failed save must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(host.file("none.pdf")));

    ASSERT_EQ(host.Ctl({"open", pdf}).status, 0);
    // The active document is saved as PDF 1.3 with all three pages and then closed, leaving no
    // documents open.
    qbkit::ProcessResult r = host.Call({"save-active", host.file("out.pdf")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(InfoField(host.file("out.pdf"), "PDF version"), "1.3");
    EXPECT_EQ(InfoField(host.file("out.pdf"), "Pages"), "3");
    EXPECT_EQ(host.Ctl({"docs"}).out, "");

    // A save that fails over a file an earlier run left there is a failure, with the reason,
    // and the old file stays as it was.
    const std::string stale = host.file("stale.pdf");
    qbkit::WriteFile(stale, "left by an earlier run");
    // Mode 0444 makes the old file read-only; the save must report that, keep the old text and
    // still close the document.
    ASSERT_EQ(::chmod(stale.c_str(), 0444), 0);
    ASSERT_EQ(host.Ctl({"open", pdf}).status, 0);
    r = host.Call({"save-active", stale});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "read-only")) << r.err;
    EXPECT_EQ(ReadFile(stale), "left by an earlier run");
    EXPECT_EQ(host.Ctl({"docs"}).out, "");
}

TEST(E2eViewer, TheInteractiveOperationShowsAHiddenMainWindowOnlyWhileItRuns) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    const std::string pdf = host.file("doc.pdf");
    qbkit::MakePdf(pdf, 1);
    // Runs once with the main window hidden and once shown: the operation shows the window while
    // it prints, and the window ends in the state it started in.
    for (const char* before : {"hidden", "visible"}) {
        SCOPED_TRACE(before);
        ASSERT_EQ(host.Ctl({"window", std::string(before) == "hidden" ? "hide" : "show"}).status,
                  0);
        qbkit::ProcessResult r = host.Call({"viewer-operation", pdf});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(Has(host.Ctl({"prints"}).out, pdf + "\twindow shown"));
        EXPECT_EQ(host.Ctl({"window", "state"}).out, std::string(before) + "\n");
        EXPECT_EQ(host.Ctl({"docs"}).out, "");
    }
}

TEST(E2eViewer, CloseDocumentClosesTheFirstOfTwoAndComparesPathsExactly) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    const std::string pdf = host.file("Doc.pdf");
    qbkit::MakePdf(pdf, 1);
    ASSERT_EQ(host.Ctl({"open", pdf}).status, 0);
    // Opening the same path twice gives two documents, listed as 2 (active) and 1.
    ASSERT_EQ(host.Ctl({"open", pdf}).status, 0);

    // Another letter case names another file: nothing closed, and still a success.
    EXPECT_EQ(host.Call({"close-document", host.file("doc.pdf")}).status, 0);
    EXPECT_EQ(host.Ctl({"docs"}).out,
              "2\tactive\tDoc.pdf\t" + pdf + "\n1\t-\tDoc.pdf\t" + pdf + "\n");

    // The exact path closes the active one, numbered 2, and the remaining one becomes active.
    EXPECT_EQ(host.Call({"close-document", pdf}).status, 0);
    EXPECT_EQ(host.Ctl({"docs"}).out, "1\tactive\tDoc.pdf\t" + pdf + "\n");
}

// A window of the test's own that collects what the host posts to it.
class Listener {
public:
    Listener() {
        // The class is registered once per process; if that fails, window_ stays null and ok()
        // reports it.
        static const bool registered = [] {
            qb::WNDCLASS wc;
            wc.lpfnWndProc = &qb::DefWindowProc;
            wc.lpszClassName = "ViewerE2eListener";
            return qb::RegisterClass(wc);
        }();
        if (registered)
            window_ = qb::CreateWindowEx(0, "ViewerE2eListener", "", 0, 0, 0, 0, 0, nullptr,
                                         nullptr, nullptr, nullptr);
    }
    ~Listener() {
        if (window_)
            qb::DestroyWindow(window_);
    }
    // The window handle as a decimal number, the form 2090's third field takes on the command
    // line.
    std::string handle() const { return std::to_string(qb::HwndToValue(window_)); }
    // The wParams of every MSG_DOC_OPENED that arrived within `limit`, stopping at the first.
    std::vector<qb::WPARAM> Collect(std::chrono::milliseconds limit) {
        std::vector<qb::WPARAM> got;
        auto end = std::chrono::steady_clock::now() + limit;
        // Drains every waiting message each pass and keeps only MSG_DOC_OPENED ones, then sleeps
        // 20 ms; it stops after the first pass that found any, so several arriving together are
        // all returned.
        while (got.empty() && std::chrono::steady_clock::now() < end) {
            qb::MSG msg;
            while (qb::PeekMessage(&msg, qb::PM_REMOVE))
                if (msg.message == qbprotocol::MSG_DOC_OPENED)
                    got.push_back(msg.wParam);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }
    bool ok() const { return window_ != nullptr; }

private:
    // Null until creation succeeds; the destructor and ok() both test it.
    HWND window_ = nullptr;
};

TEST(E2eViewer, OpenForUserPostsDocOpenedOnceAndNothingAfterAFailedOpen) {
    HostSession host;
    ASSERT_EQ(host.problem(), "");
    const std::string pdf = host.file("doc.pdf");
    qbkit::MakePdf(pdf, 1);

    // With --wait the output must show RET_OK and an opened notice with error code 0, and the
    // document becomes the only one open, active.
    qbkit::ProcessResult r = host.Call({"open-for-user", pdf, "--wait"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "RET_OK\nopened: error code 0\n");
    EXPECT_EQ(host.Ctl({"docs"}).out, "1\tactive\tdoc.pdf\t" + pdf + "\n");

    Listener listener;
    ASSERT_TRUE(listener.ok());
    // A failed open posts nothing and leaves no handler behind: the next open by the user
    // (through ctl) posts nothing either.
    r = host.Call({"2090", host.file("missing.pdf"), "", listener.handle()});
    // The failed 2090 exits 1 with the host's reason, and a later open through ctl must not reach
    // the listener within 500 ms.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "does not exist")) << r.err;
    ASSERT_EQ(host.Ctl({"open", pdf}).status, 0);
    EXPECT_TRUE(listener.Collect(std::chrono::milliseconds(500)).empty());
    // The same window does hear about a successful open.
    r = host.Call({"2090", pdf, "", listener.handle()});
    // Exactly one notice, with wParam 0, must arrive; up to 20 s are allowed for it.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listener.Collect(std::chrono::seconds(20)), std::vector<qb::WPARAM>{0});
}

} // namespace
