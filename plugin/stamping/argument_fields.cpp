/*
 * Splits an argument block into pointers to its NUL-separated fields, kept in order, so text and
 * number can look fields up by index without rescanning.
 */
#include "stamping/argument_fields.h"

#include "host/call_header.h"

#include <cstring>

namespace qbsupport {

ArgumentFields::ArgumentFields(const char* args, int32_t length) {
    if (args == nullptr || length <= 0)
        return;
    const char* p = args;
    const char* end = args + length;
    while (p < end) {
        fields_.push_back(p);
        // Each field's start is recorded before its end is found. For "a\0\0b" with length 4 the
        // fields are "a", "" and "b"; a last field with no NUL inside length still counts.
        const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
        if (nul == nullptr)
            break;
        p = static_cast<const char*>(nul) + 1;
    }
}

const char* ArgumentFields::text(std::size_t index) const {
    return index < fields_.size() ? fields_[index] : "";
}

int64_t ArgumentFields::number(std::size_t index) const {
    // The first field's number parsing is the channel's own rule.
    const char* field = text(index);
    return ArgumentNumber(field, static_cast<int32_t>(std::strlen(field)) + 1, 0);
}

} // namespace qbsupport
