// Profile (.ini) files as the Windows profile functions read them: sections and keys compare
// without regard to ASCII letter case, values are trimmed and lose one pair of enclosing quotes,
// the first occurrence of a key wins, lines starting with ';' are comments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

class ProfileFile {
public:
    // Reads a file; empty when it cannot be read or is larger than kMaxProfileBytes.
    static std::optional<ProfileFile> Load(const std::string& path);
    static ProfileFile Parse(std::string_view text);

    static constexpr std::size_t kMaxProfileBytes = 4u << 20;

    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    // The value's leading decimal integer (optional sign, saturated to int); a missing key or an
    // empty value gives `defaultValue`, a value that is not a number gives 0.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

    bool HasSection(std::string_view section) const;
    // Section names and a section's keys in file order, as spelt at their first occurrence.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* find(std::string_view section) const;
    const Entry* find(std::string_view section, std::string_view key) const;

    std::vector<Section> sections_;
};

// Profile integer of `key` in `section` of the file at `path`; `defaultValue` when the file,
// section or key is missing or the value is empty.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path);

} // namespace qb
