// Named file mappings: shared memory that another process can open by name. A mapping is the
// file <runtime dir>/mappings/<name> (mode 0600), mapped MAP_SHARED. The creator removes the
// name when it closes the mapping; views already mapped elsewhere stay valid.
#pragma once

#include "platform/handles.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qb {

class FileMapping {
public:
    FileMapping() = default;
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();

    // Creates the mapping, or takes over an existing one of the same name, with exactly `size`
    // bytes (new bytes read as zero). Invalid (and `error` set) on failure.
    static FileMapping Create(const std::string& name, std::size_t size, std::string* error);
    // Opens an existing mapping for reading and writing; invalid when it does not exist.
    static FileMapping Open(const std::string& name, std::string* error);
    // Names are one path component: no '/', not empty, not "." or "..".
    static bool IsValidName(const std::string& name);

    bool valid() const { return static_cast<bool>(fd_); }
    explicit operator bool() const { return valid(); }
    // Current size in bytes (0 when invalid).
    std::size_t size() const;
    // Maps the whole mapping; an invalid view on failure (also for a size of 0).
    MappedView Map(std::string* error) const;
    void Close();

private:
    UniqueFd fd_;
    std::string removeOnClose_; // path, set for the creator
    uint64_t device_ = 0, inode_ = 0;
};

} // namespace qb
