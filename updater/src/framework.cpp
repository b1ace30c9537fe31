/*
 * Holds the framework's integer conversion and its run routine, which raises a form's create and
 * show events and turns an escaping exception into a message box and exit code 1.
 */
#include "framework.h"

#include "platform/sinks.h"

#include <climits>

namespace qbupdate {

// Leading spaces and one sign are allowed, then digits to the very end. The loop stops past
// INT_MAX + 1, which still admits "-2147483648" and leaves i on a digit so the text is rejected. "
// -7" passes; "", "+" and "12 " throw.
int StrToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    long long signedValue = negative ? -value : value;
    if (digits == 0 || i != text.size() || signedValue > INT_MAX || signedValue < INT_MIN)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(signedValue);
}

int TApplication::Run(TForm& form) {
    try {
        form.FormCreate();
        form.FormShow();
        return 0;
    } catch (const std::exception& error) {
        qb::ShowMessageBox(Title, error.what(), qb::MessageIcon::Error);
        return 1;
    }
}

} // namespace qbupdate
