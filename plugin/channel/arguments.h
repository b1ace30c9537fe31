// A request's argument block split into its NUL-terminated fields, and the number rule every
// field and the request header follow. The one splitter of the plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qbsupport {

// A decimal number as requests carry them: leading blanks, one sign, then digits up to the
// first non-digit; no digits reads as 0. Saturates instead of overflowing.
int64_t LeadingNumber(const char* text, std::size_t length);
int64_t LeadingNumber(const char* text);
// True when the text holds a number by that rule (blanks, a sign, then at least one digit).
bool HasLeadingNumber(std::string_view text);

class ArgumentFields {
public:
    // Never reads past length bytes; an unterminated last field ends at the block's end only
    // because the channel puts a NUL after the block.
    ArgumentFields(const char* args, int32_t length);
    std::size_t count() const { return fields_.size(); }
    // "" for a field the block does not have.
    const char* text(std::size_t index) const;
    int64_t number(std::size_t index) const;

private:
    std::vector<const char*> fields_;
};

} // namespace qbsupport
