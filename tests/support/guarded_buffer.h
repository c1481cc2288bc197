// An output buffer with guard bytes behind it, to catch writes past the size
// a caller was told to provide.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qc_test {

class GuardedBuffer {
 public:
  static constexpr uint8_t kFill = 0xA5;
  static constexpr size_t kGuard = 256;

  explicit GuardedBuffer(size_t size, uint8_t fill = kFill)
      : size_(size), fill_(fill), bytes_(size + kGuard, fill) {}

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  void refill() { std::fill(bytes_.begin(), bytes_.end(), fill_); }

  // Nothing was written behind the buffer.
  bool guard_intact() const {
    return std::all_of(bytes_.begin() + size_, bytes_.end(),
                       [this](uint8_t b) { return b == fill_; });
  }
  // Nothing was written at all.
  bool untouched() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [this](uint8_t b) { return b == fill_; });
  }

 private:
  size_t size_;
  uint8_t fill_;
  std::vector<uint8_t> bytes_;
};

}  // namespace qc_test
