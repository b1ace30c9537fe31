// The system registry, read from a REGEDIT4-format file: $QB_REGISTRY, else
// /etc/quillboard/system.reg. Key paths and value names compare without regard to ASCII case.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

// The registry file in use.
std::string RegistryFilePath();

struct RegistryValue {
    enum class Type { String, Dword, Binary } type = Type::String;
    std::string text;    // String: the text; Binary: the bytes
    uint32_t number = 0; // Dword
};

// All keys of one registry file.
class RegistryFile {
public:
    // Empty when the file cannot be read, is larger than kMaxBytes or does not start with the
    // "REGEDIT4" signature.
    static std::optional<RegistryFile> Load(const std::string& path);
    static std::optional<RegistryFile> Parse(std::string_view text);

    static constexpr std::size_t kMaxBytes = 16u << 20;

    bool HasKey(RegistryRoot root, std::string_view subkey) const;
    // A value of a key; "" names the key's default value ("@" in the file).
    std::optional<RegistryValue> Value(RegistryRoot root, std::string_view subkey,
                                       std::string_view name) const;

private:
    // Upper-cased full key path ("HKEY_LOCAL_MACHINE\\SOFTWARE\\...") -> values by upper-cased
    // name.
    std::map<std::string, std::map<std::string, RegistryValue>> keys_;
};

// One open key, as a registry class opens it (without creating it).
class RegistryKey {
public:
    // Empty when the registry file cannot be read or holds no such key.
    static std::optional<RegistryKey> Open(RegistryRoot root, const std::string& subkey,
                                           const std::string& registryPath = RegistryFilePath());

    bool ValueExists(const std::string& name) const;
    // The string value; empty text when it is absent or not a string (as ReadString reads it).
    std::string ReadString(const std::string& name) const;
    std::optional<uint32_t> ReadDword(const std::string& name) const;

private:
    RegistryKey(RegistryFile file, RegistryRoot root, std::string subkey)
        : file_(std::move(file)), root_(root), subkey_(std::move(subkey)) {}
    RegistryFile file_;
    RegistryRoot root_;
    std::string subkey_;
};

} // namespace qb
