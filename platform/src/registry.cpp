/*
 * Reads a REGEDIT4 text export into a map from normalised key paths to maps of values, and answers
 * existence and value queries for a root and subkey. Key paths and value names are upper-cased
 * both when parsed and when looked up, so matching ignores ASCII case. Parse accepts quoted
 * strings, dword: and hex data, skips deletions and any line it cannot read, and a later value of
 * the same name replaces an earlier one. RegistryKey::Open loads the whole file and keeps it for
 * its reads.
 */
#include "platform/registry.h"

#include "platform/file_io.h"

#include <cctype>
#include <cstdlib>

namespace qb {
namespace {

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string_view trim(std::string_view text) {
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// LocalMachine, and any value outside the listed cases, maps to HKEY_LOCAL_MACHINE.
const char* rootName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RegistryRoot::Users:
        return "HKEY_USERS";
    case RegistryRoot::LocalMachine:
        break;
    }
    return "HKEY_LOCAL_MACHINE";
}

// Normalised key path: upper case, no leading, trailing or doubled backslashes.
std::string keyPath(std::string_view path) {
    std::string result;
    // E.g. "\Software\\Foo\" becomes "SOFTWARE\FOO".
    for (char c : upper(path)) {
        if (c == '\\' && (result.empty() || result.back() == '\\'))
            continue;
        result += c;
    }
    while (!result.empty() && result.back() == '\\')
        result.pop_back();
    return result;
}

std::string fullKey(RegistryRoot root, std::string_view subkey) {
    std::string sub = keyPath(subkey);
    // An empty or all-backslash subkey names the root itself.
    return sub.empty() ? std::string(rootName(root)) : std::string(rootName(root)) + "\\" + sub;
}

// Reads a quoted REGEDIT4 string starting at text[0] == '"'; `end` gets the index after it.
std::optional<std::string> quoted(std::string_view text, size_t& end) {
    std::string result;
    for (size_t i = 1; i < text.size(); ++i) {
        // A backslash takes the next character literally, so \" gives a quote; a missing closing
        // quote gives nullopt.
        if (text[i] == '\\' && i + 1 < text.size()) {
            result += text[++i];
        } else if (text[i] == '"') {
            end = i + 1;
            return result;
        } else {
            result += text[i];
        }
    }
    return std::nullopt;
}

std::optional<RegistryValue> parseData(std::string_view data) {
    RegistryValue value;
    if (!data.empty() && data.front() == '"') {
        size_t end = 0;
        auto text = quoted(data, end);
        // Anything other than blanks after the closing quote rejects the value.
        if (!text || !trim(data.substr(end)).empty())
            return std::nullopt;
        value.text = *text;
        return value;
    }
    if (data.substr(0, 6) == "dword:") {
        std::string digits(trim(data.substr(6)));
        char* stop = nullptr;
        unsigned long number = std::strtoul(digits.c_str(), &stop, 16);
        // strtoul's result is checked afterwards: empty input, more than eight digits or trailing
        // characters fail. E.g. "dword:0000002a" gives 42.
        if (digits.empty() || digits.size() > 8 || *stop != '\0')
            return std::nullopt;
        value.type = RegistryValue::Type::Dword;
        value.number = static_cast<uint32_t>(number);
        return value;
    }
    size_t colon = data.find(':');
    // Any type starting with "hex", including forms such as hex(2):, is read as raw bytes into
    // text.
    if (data.substr(0, 3) != "hex" || colon == std::string_view::npos)
        return std::nullopt;
    value.type = RegistryValue::Type::Binary;
    std::string bytes(data.substr(colon + 1));
    // Tokens are separated by commas and white space, and each must be one or two hex digits;
    // "0a,ff" gives two bytes, while "1ff" fails.
    for (size_t i = 0; i < bytes.size();) {
        while (i < bytes.size() &&
               (bytes[i] == ',' || std::isspace(static_cast<unsigned char>(bytes[i]))))
            ++i;
        if (i >= bytes.size())
            break;
        char* stop = nullptr;
        unsigned long byte = std::strtoul(bytes.c_str() + i, &stop, 16);
        size_t used = static_cast<size_t>(stop - (bytes.c_str() + i));
        if (used == 0 || used > 2)
            return std::nullopt;
        value.text += static_cast<char>(byte);
        i += used;
    }
    return value;
}

// Joins lines continued with a trailing backslash (long hex values).
std::string_view nextLogicalLine(std::string_view& text, std::string& joined) {
    joined.clear();
    for (;;) {
        size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A line counts as continued only when it ends in a backslash and contains "=hex".
        bool continued = !line.empty() && line.back() == '\\' && line.find("=hex") != line.npos;
        // A plain line is returned as a view into text, not copied into joined.
        if (!continued && joined.empty())
            return line;
        joined.append(line.data(), continued ? line.size() - 1 : line.size());
        // If the text ends during a continuation, what has been joined so far is returned.
        if (!continued || text.empty())
            return joined;
    }
}

} // namespace

std::string RegistryFilePath() {
    const char* path = std::getenv("QB_REGISTRY");
    // A non-empty QB_REGISTRY overrides the default path.
    return path && *path ? path : "/etc/quillboard/system.reg";
}

std::optional<RegistryFile> RegistryFile::Load(const std::string& path) {
    std::optional<std::string> text = ReadWholeFile(path, kMaxBytes);
    if (!text)
        return std::nullopt;
    return Parse(*text);
}

std::optional<RegistryFile> RegistryFile::Parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string joined;
    // The first logical line must be exactly "REGEDIT4" after trimming, or the whole parse fails.
    if (nextLogicalLine(text, joined) != "REGEDIT4")
        return std::nullopt;
    RegistryFile file;
    std::map<std::string, RegistryValue>* current = nullptr;
    while (!text.empty()) {
        std::string_view line = nextLogicalLine(text, joined);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string_view path = line.substr(1, line.size() - 2);
            // Values after a deletion header are ignored until the next header; keys parsed
            // earlier stay in place.
            if (!path.empty() && path.front() == '-') { // a key deletion: nothing to read
                current = nullptr;
                continue;
            }
            // operator[] creates the key even if no values follow, so HasKey finds it.
            current = &file.keys_[keyPath(path)];
            continue;
        }
        if (!current)
            continue;
        std::string name;
        size_t end = 0;
        // '@' names the default value, which is stored under the empty name.
        if (line.front() == '@') {
            end = 1;
        } else if (line.front() == '"') {
            auto text = quoted(line, end);
            if (!text)
                continue;
            name = *text;
        } else {
            continue;
        }
        std::string_view rest = trim(line.substr(end));
        if (rest.empty() || rest.front() != '=')
            continue;
        if (auto value = parseData(trim(rest.substr(1))))
            (*current)[upper(name)] = *value;
    }
    return file;
}

bool RegistryFile::HasKey(RegistryRoot root, std::string_view subkey) const {
    std::string key = fullKey(root, subkey);
    if (keys_.count(key))
        return true;
    // A key exists also when only its subkeys are listed.
    auto next = keys_.lower_bound(key + "\\");
    return next != keys_.end() && next->first.compare(0, key.size() + 1, key + "\\") == 0;
}

std::optional<RegistryValue> RegistryFile::Value(RegistryRoot root, std::string_view subkey,
                                                 std::string_view name) const {
    auto key = keys_.find(fullKey(root, subkey));
    if (key == keys_.end())
        return std::nullopt;
    auto value = key->second.find(upper(name));
    if (value == key->second.end())
        return std::nullopt;
    return value->second;
}

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, const std::string& subkey,
                                             const std::string& registryPath) {
    std::optional<RegistryFile> file = RegistryFile::Load(registryPath);
    if (!file || !file->HasKey(root, subkey))
        return std::nullopt;
    // Open fails unless the key exists, directly or through subkeys; later reads use the file
    // loaded here rather than the disk.
    return RegistryKey(std::move(*file), root, subkey);
}

bool RegistryKey::ValueExists(const std::string& name) const {
    return file_.Value(root_, subkey_, name).has_value();
}

std::string RegistryKey::ReadString(const std::string& name) const {
    auto value = file_.Value(root_, subkey_, name);
    // A missing value and a value of another type both read as an empty string.
    return value && value->type == RegistryValue::Type::String ? value->text : std::string();
}

std::optional<uint32_t> RegistryKey::ReadDword(const std::string& name) const {
    auto value = file_.Value(root_, subkey_, name);
    if (!value || value->type != RegistryValue::Type::Dword)
        return std::nullopt;
    return value->number;
}

} // namespace qb
