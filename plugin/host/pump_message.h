// Letting the host's window messages run during long commands.
#pragma once

namespace qbsupport {

// Handles at most one pending window message of the calling thread. Asking whether one is
// pending costs no system call, so long loops may call this per row or per pixel.
void PumpOneMessage();

} // namespace qbsupport
