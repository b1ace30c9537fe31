/*
 * Carries out the "compose" verb. It reads its arguments, loads the job file under a size limit
 * and turns the job into fields with ComposeFields. It then either prints those fields numbered
 * from 1 or sends them as the composite job through RunNumberedCall. Errors in the arguments, the
 * file or the job all exit with kExitUsage.
 */
#include "compose_verb.h"

#include "compose_job.h"
#include "protocol/commands.h"
#include "run_call.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qbcall {
namespace {

constexpr const char* kForm = "usage: qbcall compose PDF --job FILE\n"
                              "       qbcall compose --print-fields --job FILE [PDF]\n";
// Far beyond any job a person writes; a larger file is a mistake, not a job.
constexpr std::streamoff kMaxJobBytes = 4 << 20;

int Usage(const std::string& problem) {
    std::fprintf(stderr, "qbcall: %s\n%s", problem.c_str(), kForm);
    return kExitUsage;
}

bool ReadJob(const std::string& path, std::string* text, std::string* problem) {
    std::error_code ignored;
    // A folder gets its own message before any attempt is made to open it.
    if (std::filesystem::is_directory(path, ignored)) {
        *problem = path + " is a folder, not a job file";
        return false;
    }
    // Opening at the end lets tellg report the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        *problem = path + ": cannot read the job file (" + std::strerror(errno) + ")";
        return false;
    }
    std::streamoff size = in.tellg();
    // The limit, 4 << 20, is 4194304 bytes, the 4 MiB named in the message; a failed tellg gives
    // -1 and is reported as unreadable.
    if (size < 0 || size > kMaxJobBytes) {
        *problem = path + ": not a job file (" +
                   (size < 0 ? std::string("cannot be read") : "larger than 4 MiB") + ")";
        return false;
    }
    // Rewinds after measuring, since reading starts where the stream stands.
    in.seekg(0);
    text->assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        *problem = path + ": cannot read the job file";
        return false;
    }
    return true;
}

} // namespace

bool RunComposeVerb(const Options& options, int* exitCode) {
    if (options.command != "compose")
        return false;
    std::string job, pdf, problem;
    bool print = false;
    const auto& a = options.args;
    // The loop stops at the first problem. "--job" as the last argument is the "needs FILE" case,
    // and a second bare argument is refused, e.g. compose a.pdf --job j.json b.pdf.
    for (std::size_t i = 0; i < a.size() && problem.empty(); ++i) {
        if (a[i] == "--print-fields")
            print = true;
        else if (a[i] == "--job" && i + 1 < a.size())
            job = a[++i];
        else if (a[i].rfind("--", 0) == 0)
            problem = a[i] == "--job" ? "--job needs FILE" : "unknown option " + a[i];
        else if (pdf.empty())
            pdf = a[i];
        else
            problem = "compose takes one PDF";
    }
    // A job is always needed, but a PDF only when sending; --print-fields without one leaves field
    // 1 empty.
    if (problem.empty() && job.empty())
        problem = "compose needs --job FILE, the job in JSON (qbcall compose --help)";
    else if (problem.empty() && pdf.empty() && !print)
        problem = "compose needs PDF, the file to stamp";
    if (!problem.empty()) {
        *exitCode = Usage(problem);
        return true;
    }
    std::string text;
    std::vector<std::string> fields;
    if (!ReadJob(job, &text, &problem) || !ComposeFields(text, job, pdf, &fields, &problem)) {
        std::fprintf(stderr, "qbcall: %s\n", problem.c_str());
        *exitCode = kExitUsage;
        return true;
    }
    if (print) {
        // The numbers count from 1 so each line matches the field numbers used in the job code; a
        // failed flush yields kExitNg.
        for (std::size_t i = 0; i < fields.size(); ++i)
            std::printf("%zu\t%s\n", i + 1, fields[i].c_str());
        *exitCode = std::fflush(stdout) == 0 ? kExitOk : kExitNg;
        return true;
    }
    // The call keeps the other options, but its arguments become the fields and its page is set to
    // 0.
    Options call = options;
    call.args = std::move(fields);
    call.page = 0;
    *exitCode = RunNumberedCall(call, +qbprotocol::Command::CompositeJob);
    return true;
}

} // namespace qbcall
