/*
 * Copies into, refills and checks the buffer; the memory comes from the sizing constructor.
 */
#include "support/guarded_buffer.h"

#include <cstring>

namespace qc_test {

GuardedBuffer::GuardedBuffer(const uint8_t* data, size_t size) : GuardedBuffer(size) {
  // An empty vector's data may be null, which memcpy must not get.
  if (size > 0) std::memcpy(data_, data, size);
}

void GuardedBuffer::refill() {
  std::memset(data_, fill_, size_);
}

bool GuardedBuffer::all(uint8_t fill) const {
  for (size_t i = 0; i < size_; ++i) {
    if (data_[i] != fill) return false;
  }
  return true;
}

}  // namespace qc_test
