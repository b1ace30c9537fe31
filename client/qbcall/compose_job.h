// The composite stamping job (command 3000) from a job file: the JSON text becomes the 90 + 5N
// fields the command reads, in its units and numbering (pages from 0, sizes as 16.16 numbers).
#pragma once

#include <string>
#include <vector>

namespace qbcall {

// The fields of the job in `jsonText` (read from `jobFile`, named in messages) for `pdf`. The
// PDF and the picture go out whole, made against the working folder; an empty `pdf` leaves
// field 1 empty. False with `problem` set, naming the file and the key, when the job is not
// JSON, holds a key no section takes, or a value of the wrong kind or out of range.
bool ComposeFields(const std::string& jsonText, const std::string& jobFile, const std::string& pdf,
                   std::vector<std::string>* fields, std::string* problem);

} // namespace qbcall
