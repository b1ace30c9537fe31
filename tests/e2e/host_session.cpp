/*
 * Runs one qbhost child for a test with its own runtime dir, working folder, log file and
 * environment, and runs qbcall and qbhost ctl against the same runtime dir. Start forks the host,
 * starts a watchdog thread and polls for the plug-in window; Stop asks the host to quit, kills it
 * if it lingers, then wakes and joins the watchdog through mutex_, done_ and stopped_. Raw creates
 * the call area itself and sends the message directly, bypassing qbcall. The /proc readers look at
 * the host's pid, so they mean something only while host_ is a live child.
 */
#include "host_session.h"

#include "platform/file_mapping.h"
#include "platform/runtime_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qbe2e {
namespace {

// Upper bound on a whole session before the watchdog kills the host.
constexpr auto kWatchdogLimit = std::chrono::seconds(240);

// The whole entry when it has no '='.
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// True when env has an entry of the same name, which then replaces the inherited one.
bool Overridden(const std::string& entry, const std::vector<std::string>& env) {
    for (const std::string& e : env)
        if (NameOf(e) == NameOf(entry))
            return true;
    return false;
}

// Waits for the child up to `tries` times 50 ms; true (and its status) when it has ended.
bool Reap(pid_t pid, int tries, int* status = nullptr) {
    for (int i = 0; i < tries; ++i) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) {
            if (status)
                *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        }
        ::usleep(50 * 1000);
    }
    // Gave up after tries x 50 ms.
    return false;
}

} // namespace

// dir_ is declared before runtime_, so it exists when runtime_ is built from it.
HostSession::HostSession(const std::vector<std::string>& env,
                         const std::vector<std::string>& hostArgs)
    : env_(env), hostArgs_(hostArgs), runtime_(dir_.file("runtime")) {
    Start();
}

HostSession::~HostSession() {
    // The host is stopped before the runtime dir setting is cleared.
    Stop();
    qb::SetRuntimeDir("");
}

void HostSession::Start() {
    // Set for this process as well, before the runtime dir is created.
    qb::SetRuntimeDir(runtime_);
    if (!qb::EnsureRuntimeDir().ok()) {
        problem_ = "no runtime dir";
        return;
    }
    // An inherited entry of the same name would come first, and getenv would find that one.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (!Overridden(*e, env_))
            environment.push_back(*e);
    environment.insert(environment.end(), env_.begin(), env_.end());
    std::string log = dir_.file("qbhost.log");
    std::string folder = hostFolder();
    // mkdir fails when the folder already exists.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        problem_ = "no host folder";
        return;
    }
    std::vector<const char*> argv = {QB_QBHOST, "--plugins", QB_PLUGIN_DIR, "--runtime-dir",
                                     runtime_.c_str()};
    for (const std::string& arg : hostArgs_)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    host_ = ::fork();
    // The child moves to its folder, sends stdout and stderr to the log and execs; 127 marks a
    // failed chdir or exec.
    if (host_ == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        ::execve(QB_QBHOST, const_cast<char**>(argv.data()), envp.data());
        ::_exit(127);
    }
    // Kills the host when done_ is still false after kWatchdogLimit; Stop sets done_ and notifies
    // so the thread ends early.
    watchdog_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!stopped_.wait_for(lock, kWatchdogLimit, [this] { return done_; }))
            ::kill(host_, SIGKILL);
    });
    // 400 polls of 50 ms give the host 20 seconds to show the plug-in window.
    for (int i = 0; i < 400; ++i) {
        if (qb::FindWindow(kPluginWindowClass, nullptr) != nullptr)
            return;
        if (::waitpid(host_, nullptr, WNOHANG) == host_) {
            // Already reaped, so Stop must not signal or wait for this pid.
            host_ = -1;
            problem_ = "qbhost ended: " + qbkit::ReadFile(log);
            return;
        }
        ::usleep(50 * 1000);
    }
    // host_ stays set, so Stop still kills and reaps the host.
    problem_ = "the plug-in window did not appear: " + qbkit::ReadFile(log);
}

int HostSession::Quit() {
    if (host_ <= 0)
        return -1;
    int status = -1;
    Ctl({"quit"});
    // 200 tries of 50 ms give the host 10 seconds to quit on its own.
    if (!Reap(host_, 200, &status)) {
        ::kill(host_, SIGKILL);
        ::waitpid(host_, nullptr, 0);
        status = -1;
    }
    // Stop later skips the already-ended host.
    host_ = -1;
    return status;
}

void HostSession::Stop() {
    if (host_ > 0) {
        Ctl({"quit"});
        if (!Reap(host_, 200)) {
            ::kill(host_, SIGKILL);
            ::waitpid(host_, nullptr, 0);
        }
        host_ = -1;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the watchdog cannot test done_ and then miss the notify.
        done_ = true;
    }
    stopped_.notify_all();
    if (watchdog_.joinable())
        watchdog_.join();
}

qbkit::ProcessResult HostSession::Call(const std::vector<std::string>& args,
                                       const std::vector<std::string>& env) const {
    std::vector<std::string> argv = {QB_QBCALL, "--runtime-dir", runtime_};
    argv.insert(argv.end(), args.begin(), args.end());
    return qbkit::RunProcess(WithEnvironment(argv, env), {}, 120);
}

qbkit::ProcessResult HostSession::CallFrom(const std::string& folder,
                                           const std::vector<std::string>& args) const {
    // env -C runs qbcall in the given folder.
    std::vector<std::string> argv = {"/usr/bin/env",  "-C",    folder, QB_QBCALL,
                                     "--runtime-dir", runtime_};
    argv.insert(argv.end(), args.begin(), args.end());
    return qbkit::RunProcess(WithEnvironment(argv), {}, 120);
}

qbkit::ProcessResult HostSession::Ctl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {QB_QBHOST, "ctl", "--runtime-dir", runtime_};
    argv.insert(argv.end(), args.begin(), args.end());
    return qbkit::RunProcess(WithEnvironment(argv), {}, 60);
}

std::vector<std::string> HostSession::WithEnvironment(std::vector<std::string> argv,
                                                      const std::vector<std::string>& more) const {
    // env(1) sets the entries over the inherited ones; RunProcess only appends them, behind
    // the inherited entry that getenv finds first.
    std::vector<std::string> entries = env_;
    entries.insert(entries.end(), more.begin(), more.end());
    if (entries.empty())
        return argv;
    // Session entries, then `more`, sit between env and the program: {"LANG=C"} with qbcall gives
    // /usr/bin/env LANG=C qbcall --runtime-dir R ...
    entries.insert(entries.begin(), "/usr/bin/env");
    argv.insert(argv.begin(), entries.begin(), entries.end());
    return argv;
}

RawCall HostSession::Raw(const std::string& request, std::size_t areaSize, char fill,
                         bool createArea) const {
    RawCall call;
    qb::FileMapping mapping;
    qb::MappedView view;
    if (createArea) {
        std::string error;
        // The test creates the named area itself, as a caller would.
        mapping = qb::FileMapping::Create(kCallAreaName, areaSize, &error);
        if (!mapping)
            return call;
        view = mapping.Map(&error);
        if (!view)
            return call;
        // The request is written over the fill and cut to the area's size.
        std::memset(view.data(), fill, view.size());
        std::memcpy(view.data(), request.data(), std::min(request.size(), view.size()));
    }
    // Sent while mapping and view are alive, so the host finds the area; area stays empty without
    // createArea.
    call.answered = Send(kMsgPluginCall, 0, &call.result);
    if (view)
        call.area.assign(reinterpret_cast<const char*>(view.data()), view.size());
    return call;
}

bool HostSession::Send(qb::UINT message, qb::WPARAM wParam, qb::LRESULT* result) const {
    // Looked up on each send, so a host that quit gives false.
    HWND window = qb::FindWindow(kPluginWindowClass, nullptr);
    return window != nullptr && qb::SendMessageChecked(window, message, wParam, 0, result);
}

bool HostSession::hasCallAreaOpen() const {
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(host_) + "/fd";
    // The error_code overloads make a vanished process give no entries instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.find(kCallAreaName) != std::string::npos)
            return true;
    }
    return false;
}

long HostSession::peakRssKb() const {
    std::ifstream in("/proc/" + std::to_string(host_) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace qbe2e
