/*
 * Reads a parsed JSON job through JobObject views, each holding a pointer to one object, the file
 * name and the object's dotted path, so every error can name the exact key. ParseJob parses the
 * text with comments allowed, keeps the document in the caller's root and returns the top view.
 * Object and Objects hand out child views that point into that same document, so root must outlive
 * every view. Each typed getter returns its fallback when the key is absent and throws JobError
 * through Fail when the value has the wrong kind or lies out of range.
 */
#include "job_reader.h"

#include "verb_values.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace qbcall {
namespace {

using nlohmann::json;

// "of UNIT from LOW to HIGH", or without a unit "from LOW to HIGH".
std::string Range(double low, double high, const char* unit) {
    // An empty unit leaves out the "of UNIT " part; both bounds are written through PlainNumber.
    return (*unit ? "of " + std::string(unit) + " " : "") + "from " + PlainNumber(low) + " to " +
           PlainNumber(high);
}

} // namespace

JobObject::JobObject(const json* value, const std::string& file, const std::string& path)
    : value_(value), file_(file), path_(path) {}

const json* JobObject::Find(const char* key) const {
    // A null view, as Object returns for an absent key, has no keys, so every getter falls back to
    // its default.
    if (!value_)
        return nullptr;
    auto it = value_->find(key);
    return it == value_->end() ? nullptr : &*it;
}

bool JobObject::Has(const char* key) const {
    return Find(key) != nullptr;
}

std::string JobObject::Name(const std::string& key) const {
    // Top-level keys stand alone; nested ones get the path in front, e.g. path "masks.boxes[1]"
    // and key "x" give "masks.boxes[1].x".
    return path_.empty() ? key : path_ + "." + key;
}

void JobObject::Fail(const std::string& key, const std::string& what) const {
    throw JobError(file_ + ": \"" + Name(key) + "\" " + what);
}

void JobObject::Expect(std::initializer_list<const char*> known) const {
    if (!value_)
        return;
    // Stops at the first unknown key in the object's own order and lists all known keys, e.g.
    // known {"a", "b"} at the top gives "(a job takes a, b)".
    for (auto it = value_->begin(); it != value_->end(); ++it) {
        bool found = false;
        for (const char* name : known)
            found = found || it.key() == name;
        if (found)
            continue;
        std::string list;
        for (const char* name : known)
            list += std::string(list.empty() ? "" : ", ") + name;
        throw JobError(file_ + ": unknown key \"" + Name(it.key()) + "\" (" +
                       (path_.empty() ? "a job" : "\"" + path_ + "\"") + " takes " + list + ")");
    }
}

bool JobObject::Flag(const char* key, bool otherwise) const {
    const json* v = Find(key);
    if (!v)
        return otherwise;
    if (!v->is_boolean())
        Fail(key, "must be true or false");
    return v->get<bool>();
}

std::string JobObject::Text(const char* key, const std::string& otherwise) const {
    const json* v = Find(key);
    if (!v)
        return otherwise;
    if (!v->is_string())
        Fail(key, "must be a text in quotes");
    const std::string& text = v->get_ref<const std::string&>();
    // Checked through a reference; only an accepted text is copied out.
    if (text.find('\0') != std::string::npos)
        Fail(key, "must not hold a NUL character (\\u0000)");
    return text;
}

std::string JobObject::Word(const char* key, const std::string& otherwise) const {
    const json* v = Find(key);
    // Integers become decimal text, so 3 and "3" read alike; a float such as 3.0 is neither
    // integer nor string and is refused.
    if (v && v->is_number_integer())
        return std::to_string(v->get<long long>());
    if (v && !v->is_string())
        Fail(key, "must be a text in quotes or a whole number");
    return Text(key, otherwise);
}

double JobObject::Number(const char* key, double otherwise, double low, double high,
                         const char* unit) const {
    const json* v = Find(key);
    if (!v)
        return otherwise;
    // A non-number becomes NaN, which fails both comparisons below, so a wrong kind and an
    // out-of-range value get the same message.
    double value = v->is_number() ? v->get<double>() : NAN;
    if (!(value >= low && value <= high))
        Fail(key, "must be a number " + Range(low, high, unit));
    return value;
}

long JobObject::Whole(const char* key, long otherwise, long low, long high,
                      const char* unit) const {
    const json* v = Find(key);
    if (!v)
        return otherwise;
    double value = v->is_number() ? v->get<double>() : NAN;
    // A float counts as whole when it has no fraction, so 2.0 is accepted as 2 and 2.5 is refused.
    bool whole = v->is_number_integer() || (v->is_number_float() && value == std::trunc(value));
    if (!whole || !(value >= double(low) && value <= double(high)))
        Fail(key, "must be a whole number " + Range(double(low), double(high), unit));
    // Integers are read in their own signed or unsigned type rather than through the double; only
    // whole floats go through the truncating cast.
    return v->is_number_unsigned()  ? long(v->get<unsigned long long>())
           : v->is_number_integer() ? long(v->get<long long>())
                                    : long(value);
}

JobObject JobObject::Object(const char* key) const {
    const json* v = Find(key);
    if (v && !v->is_object())
        Fail(key, "must be an object in braces { }");
    // An absent key gives a null view, not an error, so a caller that needs the object checks
    // present().
    return JobObject(v, file_, Name(key));
}

std::vector<JobObject> JobObject::Objects(const char* key) const {
    const json* v = Find(key);
    std::vector<JobObject> items;
    if (!v)
        return items;
    if (!v->is_array())
        Fail(key, "must be a list in brackets [ ] of objects");
    for (std::size_t i = 0; i < v->size(); ++i) {
        // Each element's path carries its index, e.g. "masks.boxes[1]", so errors inside it name
        // that element.
        std::string name = Name(key) + "[" + std::to_string(i) + "]";
        if (!(*v)[i].is_object())
            throw JobError(file_ + ": \"" + name + "\" must be an object in braces { }");
        items.emplace_back(&(*v)[i], file_, name);
    }
    return items;
}

std::vector<std::string> JobObject::Texts(const char* key) const {
    const json* v = Find(key);
    std::vector<std::string> texts;
    if (!v)
        return texts;
    if (!v->is_array())
        Fail(key, "must be a list in brackets [ ] of texts");
    for (std::size_t i = 0; i < v->size(); ++i) {
        if (!(*v)[i].is_string())
            Fail(std::string(key) + "[" + std::to_string(i) + "]", "must be a text in quotes");
        texts.push_back((*v)[i].get<std::string>());
    }
    return texts;
}

JobObject ParseJob(const std::string& text, const std::string& file, json* root) {
    try {
        *root = json::parse(text, nullptr, true, true);
    } catch (const json::exception& e) {
        std::string what = e.what();
        // nlohmann messages begin with a "[json.exception...] " tag; the text after the first "] "
        // is kept, or the whole message when there is none.
        std::size_t bracket = what.find("] ");
        throw JobError(file + ": not a JSON job: " +
                       (bracket == std::string::npos ? what : what.substr(bracket + 2)));
    }
    if (!root->is_object())
        throw JobError(file + ": a job is a JSON object in braces { }");
    return JobObject(root, file, "");
}

} // namespace qbcall
