/*
 * Builds the fixtures the tests read back: MakePdf writes small PDFs with the qpdf library,
 * PageContents decodes their page streams again, and Count tallies substrings in that text.
 * RunProcess starts a child with its output piped back and a deadline on the whole run, and
 * EncryptPdf drives the qpdf command-line tool through it, so encryption fails like any other
 * process. None of the helpers keeps state between calls except the inherited process environment.
 */
#include "testkit.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so RunProcess can copy the parent's whole environment into the child's.
extern char** environ;

namespace qbkit {

// Each page is 612 by 792 points with a content stream that draws one line and ends in the comment
// "% page N", N counted from 1, so PageContents can tell pages apart.
void MakePdf(const std::string& path, int pages, const InfoEntries& info) {
    QPDF pdf;
    pdf.emptyPDF();
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox",
                        QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "0 0 m 10 10 l S % page " +
                                                                           std::to_string(i + 1)));
        // False appends the page after the existing ones instead of putting it first.
        pdf.addPage(pdf.makeIndirectObject(page), false);
    }
    if (!info.empty()) {
        // Values go in as raw string bytes, unconverted, so callers choose PDFDocEncoding or
        // UTF-16BE themselves.
        QPDFObjectHandle dict = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        for (const auto& entry : info)
            dict.replaceKey("/" + entry.first, QPDFObjectHandle::newString(entry.second));
        pdf.getTrailer().replaceKey("/Info", dict);
    }
    QPDFWriter writer(pdf, path.c_str());
    // A fixed /ID makes the same inputs write the same bytes, so tests can compare whole files;
    // object streams are turned off so objects stay at the top level.
    writer.setStaticID(true);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
}

std::string Utf16BeText(const std::string& utf8) {
    return QUtil::utf8_to_utf16(utf8);
}

std::vector<std::string> PageContents(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<std::string> pages;
    // pipeContents sends the page's decoded content streams through the sink, which appends them
    // to `bytes`.
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::string bytes;
        Pl_String sink("content", nullptr, bytes);
        page.pipeContents(&sink);
        pages.push_back(bytes);
    }
    return pages;
}

// Restarts one character after each match, so overlaps count: "aa" in "aaa" gives 2; an empty
// needle matches at every position, 4 times in "abc".
std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Until both pipes exist `status` stays -1; on the way out each pipe end is closed.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeoutSeconds) {
    ProcessResult result;
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; the copies dup2 makes on 1 and 2
    // do not carry the flag, so only those survive exec.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.push_back(*e);
    // The extra "NAME=value" entries go after the inherited ones.
    environment.insert(environment.end(), env.begin(), env.end());
    // The pointers refer into `argv` and `environment`, which outlive the exec; both arrays end in
    // the null entry execvpe needs, and all allocation happens before fork.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    // In the child: if execvpe returns, _exit(127) ends it without running the parent's exit
    // handlers, so the caller sees status 127.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // One deadline for the whole run, on the steady clock so wall-clock changes do not shift it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts read ends not yet at end of file; the loop ends when both are closed, when time runs
    // out or when poll fails.
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // Out of time: the child gets SIGKILL and waitpid below reaps it, giving status 128 + 9 =
        // 137.
        if (left <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // Each wait is bounded by the time left; EINTR falls through and the next pass recomputes
        // it.
        int ready = ::poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // Closed ends carry -1 and are skipped; a hang-up shows as readable and its read
            // returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            // At most 4096 bytes per pass; a fuller pipe is drained over later passes.
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only ends still open after a timeout or a poll failure remain here.
    for (pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives its code, a signal 128 plus its number: SIGKILL gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Runs "qpdf --allow-weak-crypto in out --encrypt user owner 256 [restrictions] --", where "--"
// closes the encryption options.
bool EncryptPdf(const std::string& in, const std::string& out, const std::string& user,
                const std::string& owner, const std::vector<std::string>& restrictions) {
    std::vector<std::string> argv = {
        "qpdf", "--allow-weak-crypto", in, out, "--encrypt", user, owner, "256"};
    argv.insert(argv.end(), restrictions.begin(), restrictions.end());
    argv.push_back("--");
    // Default environment and 60-second limit; a timeout gives status 137, so false.
    ProcessResult r = RunProcess(argv);
    return r.status == 0;
}

} // namespace qbkit
