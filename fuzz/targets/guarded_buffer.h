// A caller's buffer of exactly the size the header promises, followed by
// guard bytes. Under AddressSanitizer the guard is poisoned, so the first byte
// read or written past the end is reported where it happens; elsewhere the
// guard's pattern is checked after each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QC_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QC_FUZZ_ASAN 1
#endif
#ifdef QC_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qc_fuzz {

class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kPattern = 0xA5;

  // The contents are `fill` bytes.
  explicit GuardedBuffer(size_t size, uint8_t fill = kPattern)
      : size_(size), storage_(new uint8_t[size + kGuard]) {
    std::memset(storage_.get(), fill, size);
    std::memset(storage_.get() + size, kPattern, kGuard);
#ifdef QC_FUZZ_ASAN
    ASAN_POISON_MEMORY_REGION(storage_.get() + size, kGuard);
#endif
  }
  GuardedBuffer(const uint8_t* data, size_t size) : GuardedBuffer(size) {
    if (size > 0) std::memcpy(storage_.get(), data, size);
  }
  ~GuardedBuffer() {
#ifdef QC_FUZZ_ASAN
    ASAN_UNPOISON_MEMORY_REGION(storage_.get() + size_, kGuard);
#endif
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() {
    return storage_.get();
  }
  size_t size() const {
    return size_;
  }

  bool guard_intact() const {
#ifdef QC_FUZZ_ASAN
    return true;  // a write there has already been reported
#else
    for (size_t i = 0; i < kGuard; ++i) {
      if (storage_[size_ + i] != kPattern) return false;
    }
    return true;
#endif
  }
  // True when every byte of the buffer still holds `fill`.
  bool all(uint8_t fill) const {
    for (size_t i = 0; i < size_; ++i) {
      if (storage_[i] != fill) return false;
    }
    return true;
  }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> storage_;
};

}  // namespace qc_fuzz
