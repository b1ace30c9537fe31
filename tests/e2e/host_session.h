// One qbhost process with the built plug-in folder and a private runtime dir, for one test.
// Every wait is bounded: a watchdog kills the host if a test runs too long, which also ends any
// message still waiting for it.
#pragma once

#include "testkit/testkit.h"

#include "platform/window.h"
#include "protocol/call_area.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace qbe2e {

constexpr const char* kPluginWindowClass = qbprotocol::kPluginWindowClass;
constexpr const char* kCallAreaName = qbprotocol::kCallAreaName;
constexpr qb::UINT kMsgPluginCall = qbprotocol::MSG_PLUGIN_CALL;

struct RawCall {
    bool answered = false;  // the window took the message
    qb::LRESULT result = 0; // what message 1324 returned
    std::string area;       // the whole area afterwards
};

class HostSession {
public:
    // `env` sets environment entries (a locale, for instance) for the host and for every
    // qbcall and ctl process of the session, over what this process has.
    // `hostArgs` follow the plug-in folder and runtime dir on qbhost's command line; without a
    // display of the test's own choosing, the host runs headless.
    explicit HostSession(const std::vector<std::string>& env = {},
                         const std::vector<std::string>& hostArgs = {"--headless"});
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Empty when the host came up with the plug-in window; else what went wrong.
    const std::string& problem() const { return problem_; }
    const std::string& runtimeDir() const { return runtime_; }
    // The host's working folder, a folder of its own beside the session's files.
    std::string hostFolder() const { return dir_.file("host"); }
    pid_t pid() const { return host_; }
    // True while the host has the call area open, that is, while it carries out a request.
    bool hasCallAreaOpen() const;
    // The host's peak resident memory (VmHWM) in kB; 0 when unknown.
    long peakRssKb() const;
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Asks the host to quit and returns its exit status (-1 when it had to be killed).
    int Quit();

    // qbcall --runtime-dir R ARGS..., and qbhost ctl --runtime-dir R ARGS...; `env` is set
    // after the session's own entries.
    qbkit::ProcessResult Call(const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {}) const;
    qbkit::ProcessResult Ctl(const std::vector<std::string>& args) const;
    // qbcall as Call() does, with `folder` as its working folder.
    qbkit::ProcessResult CallFrom(const std::string& folder,
                                  const std::vector<std::string>& args) const;

    // Writes `request` at the start of a fresh call area of `areaSize` bytes (the rest filled
    // with `fill`), sends message 1324 with wParam 0 and returns the area afterwards. Without
    // `createArea` no area exists while the message is sent.
    RawCall Raw(const std::string& request, std::size_t areaSize = 4096, char fill = '\0',
                bool createArea = true) const;
    // Sends a message to the plug-in window; false when it did not answer.
    bool Send(qb::UINT message, qb::WPARAM wParam, qb::LRESULT* result) const;

private:
    void Start();
    void Stop();
    // argv run with the session's environment entries and `more` set.
    std::vector<std::string> WithEnvironment(std::vector<std::string> argv,
                                             const std::vector<std::string>& more = {}) const;

    qbkit::TempDir dir_;
    std::vector<std::string> env_;
    std::vector<std::string> hostArgs_;
    std::string runtime_;
    std::string problem_;
    pid_t host_ = -1;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool done_ = false;
    std::thread watchdog_;
};

} // namespace qbe2e
