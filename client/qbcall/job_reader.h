// One JSON object of a job file, read key by key: every key must be one the object takes and
// every value of the kind it needs; a problem throws JobError naming the file and the key.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace qbcall {

class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JobObject {
public:
    // `value` must outlive the reader; `path` is where it lies in the file ("" for the top,
    // "numbers.even", "masks.boxes[1]"). A null `value` reads as an absent, empty object.
    JobObject(const nlohmann::json* value, const std::string& file, const std::string& path);

    bool present() const { return value_ != nullptr; }
    bool Has(const char* key) const;
    // Throws when the object holds a key not in `known`, naming it and the keys there are.
    void Expect(std::initializer_list<const char*> known) const;

    bool Flag(const char* key, bool otherwise) const;
    // A text without NUL characters (they would split the call's fields).
    std::string Text(const char* key, const std::string& otherwise) const;
    // A text, or a whole number given as one (colours, layouts, pages).
    std::string Word(const char* key, const std::string& otherwise) const;
    double Number(const char* key, double otherwise, double low, double high,
                  const char* unit) const;
    long Whole(const char* key, long otherwise, long low, long high, const char* unit) const;
    JobObject Object(const char* key) const; // absent when the key is
    std::vector<JobObject> Objects(const char* key) const;
    std::vector<std::string> Texts(const char* key) const;

    // "FILE: "path.key" what"
    [[noreturn]] void Fail(const std::string& key, const std::string& what) const;
    std::string Name(const std::string& key) const;

private:
    const nlohmann::json* Find(const char* key) const;

    const nlohmann::json* value_;
    std::string file_;
    std::string path_;
};

// The top object of a job file's text; throws JobError when it is not JSON or not an object.
// Comments (// and /* */) are allowed. `root` receives the parsed document.
JobObject ParseJob(const std::string& text, const std::string& file, nlohmann::json* root);

} // namespace qbcall
