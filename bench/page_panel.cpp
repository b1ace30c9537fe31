// qb_page_panel RUNTIME_DIR PDF PAGES BOX OUTDIR: fills a page panel as the application does, one
// thumbnail call (1051, a BOX x BOX box) per page through libqbclient in one process, each
// bitmap written to OUTDIR/pN.dib as it came (plainly, as the peers write theirs: no sync, no
// rename). A helper of bench_page_panel.sh, not a benchmark of its own.
#include "client/call_channel.h"
#include "client/call_request.h"
#include "client/reply_decode.h"
#include "platform/runtime_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: qb_page_panel RUNTIME_DIR PDF PAGES BOX OUTDIR\n");
        return 3;
    }
    qb::SetRuntimeDir(argv[1]);
    const std::string pdf = argv[2], box = argv[4], out = argv[5];
    const int pages = std::atoi(argv[3]);
    constexpr int kThumbnail = 1051;
    qbclient::CallChannel channel;
    std::string error;
    if (!channel.Connect(&error)) {
        std::fprintf(stderr, "qb_page_panel: %s\n", error.c_str());
        return 2;
    }
    for (int page = 1; page <= pages; ++page) {
        std::vector<std::string> args = {pdf, std::to_string(page), box, box};
        qbclient::CallOutcome outcome =
            channel.Call(kThumbnail, args, qbclient::CallAreaSize(kThumbnail, args, 1));
        qbclient::DecodedReply reply;
        bool ok = outcome.status == qbclient::CallOutcome::Status::Ok &&
                  qbclient::DecodeReply(kThumbnail, channel.replyBlock(), channel.replyCapacity(),
                                        &reply, &error) &&
                  reply.dib;
        if (ok) {
            std::ofstream file(out + "/p" + std::to_string(page) + ".dib", std::ios::binary);
            file.write(reinterpret_cast<const char*>(reply.dib),
                       static_cast<std::streamsize>(reply.dibSize));
            ok = bool(file);
        }
        channel.Finish();
        if (!ok) {
            std::fprintf(stderr, "qb_page_panel: page %d failed %s\n", page, error.c_str());
            return 1;
        }
    }
    return 0;
}
