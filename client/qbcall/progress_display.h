// Shows the progress of a running call: a bar on a terminal, or "progress N" lines.
#pragma once

#include <optional>

namespace qbcall {

class ProgressDisplay {
public:
    // `lines`: print "progress N" lines on stdout; otherwise a bar on stderr when it is a
    // terminal, nothing when it is not.
    explicit ProgressDisplay(bool lines);
    void Update(std::optional<int> percent);
    // The call has ended (`completed`: a reply came): lines end with "progress FIN"; the bar
    // is cleared.
    void Finish(bool completed);

private:
    bool lines_;
    bool bar_;
    int last_ = -1;
};

} // namespace qbcall
