// The one guarded buffer of the tests and the fuzz targets: a caller's buffer
// of exactly the size it was told, ending where an inaccessible page begins.
// The first byte read or written past the end faults where it happens, in our
// code or inside a library the sanitizers do not instrument (FFmpeg), so a
// guard needs no checking afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qc_test {

class GuardedBuffer {
 public:
  static constexpr uint8_t kPattern = 0xA5;

  // The contents are `fill` bytes.
  explicit GuardedBuffer(size_t size, uint8_t fill = kPattern);
  // A copy of `size` bytes at `data`.
  GuardedBuffer(const uint8_t* data, size_t size);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  uint8_t operator[](size_t i) const { return data_[i]; }

  // Every byte back to the fill of construction.
  void refill();
  // True when every byte still holds `fill`.
  bool all(uint8_t fill) const;
  // True when every byte still holds the fill of construction.
  bool untouched() const { return all(fill_); }
  // Nothing was written behind the buffer: always so once the call returned,
  // since such a write faults.
  bool guard_intact() const { return true; }

 private:
  void* mapping_ = nullptr;
  size_t mapping_size_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint8_t fill_ = kPattern;
};

}  // namespace qc_test
