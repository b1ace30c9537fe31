// The installed release: the file version of the product's program file, and the rule that only
// releases up to 1.0.1.0 are updated.
#pragma once

#include <string>

namespace qbupdate {

// Highest version the update applies to: 1.0.1.0 with its dots removed.
constexpr int kHighestUpdatableVersion = 1010;

// File version of a program file as "major.minor.release.build"; empty when it has none or
// cannot be read.
std::string FileVersionText(const std::string& path);

// Decimal text to int: optional blanks before, an optional sign, digits and nothing else, within
// int's range. Raises UpdateError ("'<text>' is not a valid integer value") otherwise.
int DecimalToInt(const std::string& text);

// The version text with its dots removed, as a number; "1.0.1.0" is 1010 and "1.0.0.10" 10010.
// Raises UpdateError when that is not a number (an empty text included).
int VersionNumber(const std::string& versionText);

} // namespace qbupdate
