/*
 * Formats a page number with a small printf-like format. Plain text is copied, %% prints one
 * percent sign, and each d, i, u, x, X or o conversion is applied to the same number n with its
 * flags, width, precision and h, hh or l modifier. Anything else after a percent sign is printed
 * as written. All output goes through a capped buffer, so even huge widths cost no more than the
 * cap.
 */
#include "stamping/number_format.h"

#include <algorithm>

namespace qbsupport {
namespace {

struct Conversion {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
    int modifier = 0; // 0 none, 'h', 'H' (hh), 'l'
    char type = 0;
    std::size_t length = 0; // bytes of the conversion in the format, '%' included
};

// Bounded output: what goes past the cap is dropped.
class Output {
public:
    explicit Output(std::size_t cap) : cap_(cap) {}
    void put(char c, std::size_t count = 1) {
        // The text never grows past cap_, so cap_ - size cannot wrap. A count larger than the room
        // left is cut to fit.
        count = std::min(count, cap_ - text_.size());
        text_.append(count, c);
    }
    void put(std::string_view s) { text_.append(s.substr(0, cap_ - text_.size())); }
    bool full() const { return text_.size() >= cap_; }
    std::string take() { return std::move(text_); }

private:
    std::size_t cap_;
    std::string text_;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Widths and precisions past this count as this: the output is far smaller anyway, and the
// padding is counted, never built.
constexpr std::size_t kCountCap = std::size_t{1} << 30;

std::size_t readCount(std::string_view s, std::size_t& at) {
    std::size_t value = 0;
    while (at < s.size() && isDigit(s[at])) {
        // Saturates at kCountCap, so a long run of digits cannot grow the value without bound.
        value = std::min(kCountCap, value * 10 + static_cast<std::size_t>(s[at] - '0'));
        ++at;
    }
    return value;
}

// The integer conversion at s[0] == '%'; false when it is anything else.
bool parseConversion(std::string_view s, Conversion& c) {
    std::size_t at = 1;
    // Flags may come in any order and may repeat; the first other character ends them.
    for (; at < s.size(); ++at) {
        char f = s[at];
        if (f == '-')
            c.left = true;
        else if (f == '+')
            c.plus = true;
        else if (f == ' ')
            c.space = true;
        else if (f == '#')
            c.alternate = true;
        else if (f == '0')
            c.zero = true;
        else
            break;
    }
    c.width = readCount(s, at);
    // A '.' with no digits after it gives precision 0.
    if (at < s.size() && s[at] == '.') {
        ++at;
        c.hasPrecision = true;
        c.precision = readCount(s, at);
    }
    if (at < s.size() && s[at] == 'h') {
        ++at;
        c.modifier = 'h';
        if (at < s.size() && s[at] == 'h') {
            ++at;
            c.modifier = 'H';
        }
    } else if (at < s.size() && s[at] == 'l') {
        ++at;
        // 'l' is accepted but changes nothing in convert, since n is already 32-bit.
        c.modifier = 'l';
    }
    // A format that ends before a type letter is not a conversion.
    if (at >= s.size())
        return false;
    c.type = s[at];
    c.length = at + 1;
    // Only these six types convert. For example, "%s" fails, and the caller prints its '%' as
    // written.
    return std::string_view("diuxXo").find(c.type) != std::string_view::npos;
}

std::string digitsOf(uint32_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // The do/while makes 0 still produce "0".
    do {
        out.insert(out.begin(), digits[value % base]);
        value /= base;
    } while (value != 0);
    return out;
}

void convert(const Conversion& c, int32_t n, Output& out) {
    bool isSigned = c.type == 'd' || c.type == 'i';
    int64_t value = n;
    if (c.modifier == 'h')
        value = isSigned ? int64_t{static_cast<int16_t>(n)} : static_cast<uint16_t>(n);
    else if (c.modifier == 'H')
        value = isSigned ? int64_t{static_cast<signed char>(n)} : static_cast<unsigned char>(n);
    else if (!isSigned)
        value = static_cast<uint32_t>(n);
    bool negative = isSigned && value < 0;
    // value is 64-bit, so negating -2147483648 gives 2147483648, which fits the unsigned
    // magnitude.
    uint32_t magnitude = static_cast<uint32_t>(negative ? -value : value);
    unsigned base = c.type == 'o' ? 8 : (c.type == 'x' || c.type == 'X') ? 16 : 10;
    std::string digits = digitsOf(magnitude, base, c.type == 'X');
    // An explicit zero precision prints no digits for 0, so "%.0d" of 0 prints only its padding.
    if (c.hasPrecision && c.precision == 0 && magnitude == 0)
        digits.clear();
    std::size_t zeros =
        c.hasPrecision && c.precision > digits.size() ? c.precision - digits.size() : 0;
    // Alternate octal forces a leading zero unless the precision zeros already supply one; "%#o"
    // of 8 gives "010".
    if (c.alternate && c.type == 'o' && zeros == 0 && (digits.empty() || digits[0] != '0'))
        zeros = 1;
    std::string prefix;
    // '+' wins over ' ', and both apply only to the signed types.
    if (negative)
        prefix = "-";
    else if (isSigned && c.plus)
        prefix = "+";
    else if (isSigned && c.space)
        prefix = " ";
    // 0x or 0X is added only for a non-zero hexadecimal value.
    if (c.alternate && magnitude != 0 && base == 16)
        prefix += c.type == 'X' ? "0X" : "0x";
    const std::size_t used = prefix.size() + zeros + digits.size();
    const std::size_t pad = c.width > used ? c.width - used : 0;
    // The zero flag is ignored when left-aligning or when a precision is given; the padding is
    // then spaces. For "%05d" of -42: prefix "-", digits "42", used 3, pad 2, giving "-0042".
    if (!c.left && !(c.zero && !c.hasPrecision))
        out.put(' ', pad);
    out.put(prefix);
    if (!c.left && c.zero && !c.hasPrecision)
        out.put('0', pad);
    out.put('0', zeros);
    out.put(digits);
    if (c.left)
        out.put(' ', pad);
}

} // namespace

std::string FormatPageNumber(std::string_view format, int32_t n, std::size_t limit) {
    // The cap is limit + 1, so a result that overruns comes back longer than limit and can be told
    // from one that fits exactly.
    Output out(limit + 1);
    std::size_t at = 0;
    // Stops as soon as the cap is reached.
    while (at < format.size() && !out.full()) {
        std::size_t percent = format.find('%', at);
        // When no '%' remains, percent is npos and substr takes the rest of the format.
        out.put(format.substr(at, percent - at));
        if (percent == std::string_view::npos)
            break;
        std::string_view rest = format.substr(percent);
        Conversion c;
        if (rest.size() > 1 && rest[1] == '%') {
            out.put('%');
            at = percent + 2;
        } else if (parseConversion(rest, c)) {
            convert(c, n, out);
            at = percent + c.length;
        } else {
            out.put('%'); // printed as written, the rest follows as plain text
            at = percent + 1;
        }
    }
    return out.take();
}

} // namespace qbsupport
