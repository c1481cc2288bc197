// A buffer that ends exactly where an inaccessible page begins, so that a
// read or write one byte past its end faults, even inside a library that the
// sanitizers do not instrument (FFmpeg).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qc_test {

class PageGuardedBuffer {
 public:
  explicit PageGuardedBuffer(size_t size, uint8_t fill = 0);
  ~PageGuardedBuffer();
  PageGuardedBuffer(const PageGuardedBuffer&) = delete;
  PageGuardedBuffer& operator=(const PageGuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  uint8_t operator[](size_t i) const { return data_[i]; }

 private:
  void* mapping_ = nullptr;
  size_t mapping_size_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qc_test
