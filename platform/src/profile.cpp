/*
 * Parses INI-style profile text into ordered sections of key and value pairs, and answers lookups
 * by section and key, with names matched regardless of ASCII case. Parse merges a repeated section
 * into the first one of that name and keeps only the first value of a repeated key; lookups scan
 * linearly. GetPrivateProfileInt and GetPrivateProfileString reload and reparse the file on every
 * call.
 */
#include "platform/profile.h"

#include "platform/file_io.h"

#include <climits>

namespace qb {
namespace {

std::string_view trim(std::string_view text) {
    const char* space = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters only, whatever the locale: other bytes may be parts of multi-byte characters.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

int parseLeadingInt(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    // A lone sign with no digits gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping at INT_MAX + 1 stops long digit strings from overflowing and still lets
        // "-2147483648" reach INT_MIN; positive values are capped on return. E.g. "99999999999"
        // gives INT_MAX, and "12abc" gives 12.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

} // namespace

std::optional<ProfileFile> ProfileFile::Load(const std::string& path) {
    std::optional<std::string> text = ReadWholeFile(path, kMaxProfileBytes);
    if (!text)
        return std::nullopt;
    return Parse(*text);
}

ProfileFile ProfileFile::Parse(std::string_view text) {
    ProfileFile profile;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    Section* current = nullptr;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // Consumes the line and its newline; a last line without one consumes the rest.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // Without a ']', find gives npos and the name runs to the end of the line; text after
            // ']' is ignored.
            std::string_view name = trim(line.substr(1, line.find(']') - 1));
            // current points into sections_, which grows only here, where current is set afresh.
            current = nullptr;
            for (Section& s : profile.sections_)
                if (!current && sameName(s.name, name))
                    current = &s;
            if (!current) {
                profile.sections_.push_back(Section{std::string(name), {}});
                current = &profile.sections_.back();
            }
            continue;
        }
        size_t equals = line.find('=');
        // Lines before the first header, and lines without '=', are ignored.
        if (!current || equals == std::string_view::npos)
            continue;
        std::string_view key = trim(line.substr(0, equals));
        std::string_view value = trim(line.substr(equals + 1));
        bool known = false;
        for (const Entry& entry : current->entries)
            known = known || sameName(entry.key, key);
        if (!known)
            current->entries.push_back(Entry{std::string(key), std::string(value)});
    }
    return profile;
}

const ProfileFile::Section* ProfileFile::find(std::string_view section) const {
    for (const Section& s : sections_)
        if (sameName(s.name, section))
            return &s;
    return nullptr;
}

const ProfileFile::Entry* ProfileFile::find(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s)
        return nullptr;
    for (const Entry& entry : s->entries)
        if (sameName(entry.key, key))
            return &entry;
    return nullptr;
}

std::optional<std::string> ProfileFile::GetString(std::string_view section,
                                                  std::string_view key) const {
    const Entry* entry = find(section, key);
    if (!entry)
        return std::nullopt;
    // Quotes are stripped at read time, and only a matching outer pair.
    return std::string(unquote(entry->value));
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    std::optional<std::string> value = GetString(section, key);
    return value ? *value : std::string(defaultValue);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    std::optional<std::string> value = GetString(section, key);
    // An empty value gives the default, but a non-numeric one such as "abc" gives 0.
    if (!value || value->empty())
        return defaultValue;
    return parseLeadingInt(*value);
}

bool ProfileFile::HasSection(std::string_view section) const {
    return find(section) != nullptr;
}

std::vector<std::string> ProfileFile::Sections() const {
    std::vector<std::string> names;
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::string> ProfileFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* s = find(section))
        for (const Entry& entry : s->entries)
            keys.push_back(entry.key);
    return keys;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    std::optional<ProfileFile> profile = ProfileFile::Load(path);
    // A missing or unreadable file gives the default.
    return profile ? profile->GetInt(section, key, defaultValue) : defaultValue;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path) {
    std::optional<ProfileFile> profile = ProfileFile::Load(path);
    return profile ? profile->GetString(section, key, defaultValue) : defaultValue;
}

} // namespace qb
