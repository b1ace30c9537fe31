// An argument block split once into its NUL-terminated fields.
#pragma once

#include <cstdint>
#include <vector>

namespace qbsupport {

class ArgumentFields {
public:
    // Never reads past length bytes (the channel puts a NUL after them).
    ArgumentFields(const char* args, int32_t length);
    std::size_t count() const { return fields_.size(); }
    // "" for a field the block does not have.
    const char* text(std::size_t index) const;
    int64_t number(std::size_t index) const;

private:
    std::vector<const char*> fields_;
};

} // namespace qbsupport
