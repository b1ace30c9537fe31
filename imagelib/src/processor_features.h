// What the processor offers beyond the baseline the library is built for.
#pragma once

#include <string>

namespace plexi {

// True when the first processor's flags, as the kernel lists them in `cpuinfoPath`, include
// `flag`. False when the file cannot be read, so callers fall back to portable code.
bool ProcessorHasFlag(const std::string& flag, const char* cpuinfoPath = "/proc/cpuinfo");

} // namespace plexi
