// The process-wide last error code. The window decoder's opening and its
// window change, the desktop capturer's opening and its captures, and the
// run-time loaders of system libraries record codes; nothing ever stores 0,
// so a later success keeps the most recent failure visible.
#pragma once

#include <cstdint>

namespace qc {

void record_last_error(int32_t code) noexcept;
int32_t last_error() noexcept;

}  // namespace qc
