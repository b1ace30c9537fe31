#include "copy_transaction.h"

#include "file_copy.h"

#include "platform/file_attributes.h"
#include "platform/sinks.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qbupdate {
namespace fs = std::filesystem;

CopyTransaction::CopyTransaction(std::string installFolder) : install_(std::move(installFolder)) {}

CopyTransaction::~CopyTransaction() {
    if (open_)
        Rollback();
}

bool CopyTransaction::Begin() {
    std::string base = install_;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base == "/")
        base.clear();
    std::string pattern = base + ".qbupdate-backup-XXXXXX";
    if (!::mkdtemp(&pattern[0]))
        return false;
    backup_ = pattern;
    changes_.clear();
    open_ = true;
    return true;
}

bool CopyTransaction::prepareKeptFolder(const std::string& relative) const {
    std::error_code error;
    fs::create_directories(fs::path(kept(relative)).parent_path(), error);
    return !error;
}

bool CopyTransaction::Delete(const std::string& relative) {
    auto attributes = qb::GetFileAttributes(installed(relative));
    if (!open_ || !attributes ||
        (*attributes & (qb::FILE_ATTRIBUTE_READONLY | qb::FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    if (!prepareKeptFolder(relative) ||
        ::rename(installed(relative).c_str(), kept(relative).c_str()) != 0)
        return false;
    changes_.push_back({Kind::Deleted, relative});
    return true;
}

void CopyTransaction::CreateFolders(const std::string& relativeFolder) {
    std::string partial;
    for (const fs::path& part : fs::path(relativeFolder)) {
        if (part.empty())
            continue;
        partial = partial.empty() ? part.string() : partial + "/" + part.string();
        if (::mkdir(installed(partial).c_str(), 0755) == 0)
            changes_.push_back({Kind::NewFolder, partial});
    }
}

bool CopyTransaction::CopyIfNewer(const std::string& source, const std::string& relative) {
    if (!open_)
        return false;
    const std::string target = installed(relative);
    auto sourceAge = qb::FileAge(source);
    auto targetAge = qb::FileAge(target);
    if (!targetAge) {
        if (!CopyFileKeepingTime(source, target))
            return false;
        changes_.push_back({Kind::NewFile, relative});
        return true;
    }
    if (!sourceAge)
        return false;
    if (*sourceAge <= *targetAge)
        return true;
    // Keep the old file under a second name, then replace it in one rename.
    if (!prepareKeptFolder(relative) || ::link(target.c_str(), kept(relative).c_str()) != 0)
        return false;
    if (!CopyFileKeepingTime(source, target)) {
        ::unlink(kept(relative).c_str());
        return false;
    }
    changes_.push_back({Kind::Replaced, relative});
    return true;
}

void CopyTransaction::Commit() {
    if (!open_)
        return;
    open_ = false;
    changes_.clear();
    std::error_code error;
    fs::remove_all(backup_, error);
}

bool CopyTransaction::Rollback() {
    if (!open_)
        return true;
    open_ = false;
    bool restored = true;
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
        const std::string target = installed(change->relative);
        switch (change->kind) {
        case Kind::NewFile:
            ::unlink(target.c_str());
            break;
        case Kind::Replaced:
        case Kind::Deleted:
            if (::rename(kept(change->relative).c_str(), target.c_str()) != 0)
                restored = false;
            break;
        case Kind::NewFolder:
            ::rmdir(target.c_str());
            break;
        }
    }
    changes_.clear();
    if (restored) {
        std::error_code error;
        fs::remove_all(backup_, error);
    } else {
        qb::OutputDebugString("qbupdate: files that could not be put back are kept in " + backup_ +
                              "\n");
    }
    return restored;
}

} // namespace qbupdate
