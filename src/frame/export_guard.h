// Every export runs its operation through one of these guards, so that no
// exception thrown below (std::bad_alloc from a container, say) crosses the C
// boundary: it becomes the export's failure result instead.
#pragma once

#include <cstdint>

#include "quelmo_codecs.h"

namespace qc {

template <typename Result, typename Operation>
inline Result guarded(Result failure, Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return failure;
  }
}

template <typename Operation>
inline void guarded_void(Operation&& operation) noexcept {
  try {
    operation();
  } catch (...) {
  }
}

// A C bool argument is read from its low byte only.
inline bool from_c_bool(QcBool value) noexcept {
  return (value & 0xFF) != 0;
}
inline QcBool to_c_bool(bool value) noexcept {
  return value ? 1 : 0;
}

}  // namespace qc
