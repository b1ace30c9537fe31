/*
 * Helper routines for the updater: reading a program file's version, checking whether a file is
 * free or a process is running, copying files with their times kept, showing a message box and
 * finding the program's own folder. CopyIfNewer compares the two files' ages and calls
 * CopyFileKeepingTime, which writes a temporary file beside the target and renames it into place.
 */
#include "utils.h"

#include "enum_proc.h"

#include "platform/exclusive_open.h"
#include "platform/file_attributes.h"
#include "platform/file_io.h"
#include "platform/pe_version.h"
#include "platform/process_list.h"
#include "platform/shell.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbupdate {
namespace {

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool copyBytes(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!qb::WriteAll(to, buffer, static_cast<size_t>(got)))
            return false;
    }
}

} // namespace

std::string GetFileVersionNumber(const std::string& path) {
    auto info = qb::ReadFixedFileInfo(path);
    if (!info)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", info->fileVersionMS >> 16,
                  info->fileVersionMS & 0xFFFF, info->fileVersionLS >> 16,
                  info->fileVersionLS & 0xFFFF);
    return text;
}

bool CanOpenExclusive(const std::string& path) {
    return qb::CanOpenExclusive(path);
}

bool IsProcessRunning(const std::string& fileName) {
    TStringList names;
    {
        TEnumProcesses processes;
        processes.Refresh();
        names = processes.Processes;
    }
    // Both sides are lowered so case is ignored; lower folds only ASCII A–Z.
    const std::string wanted = lower(fileName);
    for (const std::string& name : names)
        if (lower(std::string(qb::ImageFileName(name))) == wanted)
            return true;
    return false;
}

std::string GetWindowsVersionName() {
    return "unknown";
}

bool CopyFileKeepingTime(const std::string& source, const std::string& target) {
    auto attributes = qb::GetFileAttributes(target);
    // A missing target (no attributes) is allowed; a read-only target or a folder is refused.
    if (attributes && (*attributes & (qb::FILE_ATTRIBUTE_READONLY | qb::FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    qb::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The temporary sits in the target's folder so that rename replaces the target in one step;
    // O_NOFOLLOW fails the open if that name is a symbolic link, and 0600 holds until fchmod
    // copies the source's mode.
    const std::string temporary = target + ".qbupdate-new";
    qb::UniqueFd out(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    bool ok = copyBytes(in.get(), out.get()) && ::fchmod(out.get(), st.st_mode & 07777) == 0 &&
              ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0;
    // close runs even when an earlier step failed, and its own failure also fails the copy.
    ok = out.close() && ok;
    // On any failure the temporary is removed and the target is left as it was.
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool CopyIfNewer(const std::string& source, const std::string& target) {
    auto sourceAge = qb::FileAge(source);
    auto targetAge = qb::FileAge(target);
    // Missing target copies; missing source with an existing target fails; equal ages return true
    // without copying.
    if (!targetAge)
        return CopyFileKeepingTime(source, target);
    if (!sourceAge)
        return false;
    if (*sourceAge > *targetAge)
        return CopyFileKeepingTime(source, target);
    return true;
}

void ShowMessageBox(const TApplication& application, const std::string& text,
                    qb::MessageIcon icon) {
    qb::MessageBeep(qb::MB_ICONEXCLAMATION);
    qb::ShowMessageBox(application.Title, text, icon);
}

std::string OwnProgramFolder() {
    char path[PATH_MAX];
    // readlink does not add a terminator, so the returned length bounds the string.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "./";
    std::string program(path, static_cast<size_t>(length));
    // With no '/' found, npos + 1 wraps to 0 and the result is empty.
    return program.substr(0, program.rfind('/') + 1);
}

} // namespace qbupdate
