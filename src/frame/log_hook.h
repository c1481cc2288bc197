// The client's diagnostics hook (QcSetLogHandler). Without one installed the
// library's messages go where they always went; with one, FFmpeg's logger and
// the library's own standard-error lines go to the client's callback.
#pragma once

#include <cstdint>

#include "quelmo_codecs.h"

namespace qc {

// Hands one line (without its line end) to the installed callback at level,
// and returns true; false when no callback is installed, and the caller then
// writes the line where it always did. Lines above the installed level are
// dropped (and count as handled).
bool log_to_hook(int32_t level, const char* line) noexcept;

// One line of the library's own: to the installed callback, else to standard
// error with a line end, flushed.
void log_or_stderr(int32_t level, const char* line) noexcept;

}  // namespace qc
