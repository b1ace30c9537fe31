/*
 * Turns percentages from a running call into "progress N" lines on stdout or a redrawn 40-cell bar
 * on stderr. A missing or repeated value prints nothing, and Finish either ends the lines with FIN
 * or wipes the bar.
 */
#include "progress_display.h"

#include <cstdio>
#include <unistd.h>

namespace qbcall {

ProgressDisplay::ProgressDisplay(bool lines) : lines_(lines), bar_(!lines && isatty(2)) {}

void ProgressDisplay::Update(std::optional<int> percent) {
    if (!percent || *percent == last_)
        return;
    last_ = *percent;
    if (lines_) {
        if (last_ >= 100)
            std::printf("progress FIN\n");
        else
            std::printf("progress %d\n", last_);
        std::fflush(stdout);
    } else if (bar_) {
        constexpr int kWidth = 40;
        // For example, 50% fills 20 of the 40 cells.
        int filled = last_ * kWidth / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled,
                     "########################################", kWidth - filled, "", last_);
        std::fflush(stderr);
    }
}

void ProgressDisplay::Finish(bool completed) {
    if (lines_ && completed && last_ < 100)
        Update(100);
    // The 48 spaces cover the 47 columns a bar line takes.
    if (bar_ && last_ >= 0)
        std::fprintf(stderr, "\r%*s\r", 48, "");
}

} // namespace qbcall
