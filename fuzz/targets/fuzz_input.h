// How a fuzz input is read: a few leading bytes choose the configuration, the
// rest is a run of packets, each a two-byte big-endian length and its bytes
// (the last one takes what is left). Seeds are written the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qc_fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ == size_; }
  size_t remaining() const { return size_ - at_; }

  // 0 once the input is used up.
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  struct Packet {
    const uint8_t* data;
    size_t size;
  };
  Packet packet() {
    size_t length = size_t{byte()} << 8;
    length |= byte();
    if (length > remaining()) length = remaining();
    const Packet p{data_ + at_, length};
    at_ += length;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Appends one packet in the input's framing (at most 65535 bytes of it).
inline void append_packet(std::vector<uint8_t>& input, const uint8_t* data, size_t size) {
  if (size > 0xFFFF) size = 0xFFFF;
  input.push_back(static_cast<uint8_t>(size >> 8));
  input.push_back(static_cast<uint8_t>(size));
  input.insert(input.end(), data, data + size);
}

}  // namespace qc_fuzz
