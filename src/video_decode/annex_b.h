// The NAL units of an H.264 or HEVC packet in Annex B form: units behind
// three- or four-byte start codes, in stream order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qc {

struct NalUnit {
  size_t start = 0;   // first byte of the start code (the zero of a four-byte one)
  size_t header = 0;  // first byte after the start code
  size_t end = 0;     // where the next unit's start code begins, or the packet's end
  int type = 0;       // H.264: 5 bits; HEVC: 6 bits
};

// Reads the units one by one without allocating. A start code with no byte
// after it ends the packet.
class NalUnitReader {
 public:
  NalUnitReader(const uint8_t* data, size_t size, bool hevc)
      : data_(data), size_(data ? size : 0), hevc_(hevc), next_(find_start(0)) {}

  bool next(NalUnit* unit);

 private:
  // Offset of the first byte after the next start code at or past `from`,
  // or size_ + 1 when there is none.
  size_t find_start(size_t from) const;

  const uint8_t* data_;
  size_t size_;
  bool hevc_;
  size_t next_;
};

inline bool is_h264_slice(int type) {
  return (type >= 1 && type <= 5) || type == 20 || type == 21;
}

// True when the packet holds NAL units and none of them carries a picture
// (parameter sets, SEI, delimiters only). H.264 only: for HEVC every VCL unit
// type below 32 counts as a picture.
bool holds_only_non_picture_units(const uint8_t* data, size_t size, bool hevc);

// True when a unit of the packet lets decoding start afresh: an IDR slice or
// a parameter set for H.264, an IRAP picture or a parameter set for HEVC.
bool holds_decoding_start(const uint8_t* data, size_t size, bool hevc);

}  // namespace qc
