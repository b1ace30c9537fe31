// Drawing the next pages ahead. A caller that goes through a document page by page with one
// matrix and one surface size (a page panel fills itself that way) finds each next page drawn
// already, by threads of their own with their own MuPDF contexts, while it was busy with the
// reply. A drawing made ahead serves only a request equal in every input, file identity
// included, so what the caller gets is what it would have drawn itself; anything else is
// drawn by the caller as before.
#pragma once

#include "render/mupdf_draw.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qbhost {

// Everything a drawing depends on.
struct DrawInputs {
    std::string path, identity;
    int pages = 0, index = 0;
    std::array<float, 6> matrix{};
    std::array<int, 4> clip{};
    int width = 0, height = 0;
    std::size_t stride = 0;

    // Equal in all but the page.
    bool sameDrawing(const DrawInputs& other) const;
    bool operator==(const DrawInputs& other) const;
    // The same drawing of the next page.
    bool follows(const DrawInputs& earlier) const;
};

class ReadAhead {
public:
    // Pages drawn ahead of the caller, and at most as many threads drawing them (one a core).
    static constexpr int kDepth = 4;
    static constexpr unsigned kThreads = 2;
    // Larger surfaces (a whole view) are not worth the memory.
    static constexpr std::size_t kLargestSurface = 4u << 20;

    ReadAhead() = default;
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Copies the drawing made ahead for exactly these inputs into surface (inside the clip, as
    // a draw writes it); false when there is none, none begun, or it failed. Waits for one
    // under way.
    bool Take(const DrawInputs& inputs, const QbBgrSurface& surface);
    // After a successful draw of inputs: when it follows the previous one, the next pages are
    // queued; drawings ahead for anything else go.
    void Follow(const DrawInputs& inputs);
    // The threads' documents of path go (the host wrote it), or those unused for idle seconds
    // (and the pages drawn ahead, when no draw came for as long).
    void Forget(const std::string& path);
    void Sweep(double idleSeconds);
    // Pages served from drawings made ahead so far.
    int served() const;
    // Returns once no drawing ahead is queued or under way.
    void WaitUntilIdle();

private:
    struct Job {
        DrawInputs inputs;
        enum class State { Queued, Drawing, Done, Failed } state = State::Queued;
        bool dropped = false; // no longer wanted; the thread drawing it erases it
        bool claimed = false; // a caller waits for it and erases it
        std::vector<unsigned char> bits;
    };
    struct Chore {
        std::string forget; // a path, or empty: a sweep
        double idleSeconds = 0;
        int pending = 0; // threads yet to do it
    };

    bool startThreads();
    void run(std::size_t choresDone);
    static bool draw(QbMupdf* mupdf, const DrawInputs& inputs, std::vector<unsigned char>* bits);
    void doChores(QbMupdf* mupdf, std::size_t& choresDone);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Job> jobs_;
    std::vector<Chore> chores_;
    std::size_t choresPosted_ = 0;
    std::vector<std::thread> threads_;
    DrawInputs last_;
    bool haveLast_ = false;
    double lastFollowed_ = 0;
    bool stopping_ = false;
    int served_ = 0;
};

} // namespace qbhost
