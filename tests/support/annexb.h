// Reading Annex-B H.264/HEVC elementary streams in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qc_test {

using Bytes = std::vector<uint8_t>;

// NAL unit types in stream order (H.264: 5 bits; HEVC: 6 bits).
std::vector<int> nal_unit_types(const uint8_t* data, size_t size, bool hevc);
inline std::vector<int> nal_unit_types(const std::vector<uint8_t>& data, bool hevc) {
  return nal_unit_types(data.data(), data.size(), hevc);
}

// The packet with every start code three bytes long (or four), units kept.
Bytes with_start_codes(const Bytes& packet, bool hevc, size_t start_code_length);

// True when the packet holds an IDR picture (H.264 type 5; HEVC 19 or 20).
bool has_idr(const std::vector<uint8_t>& packet, bool hevc);

// True when the packet carries the parameter sets (SPS and PPS; for HEVC
// also the VPS) before its first picture.
bool has_parameter_sets(const std::vector<uint8_t>& packet, bool hevc);

// The printable text that follows `marker` in the bytes (an encoder's
// version-and-options SEI, say), up to the first non-printable byte; empty
// when the marker is absent.
std::string text_after(const std::vector<uint8_t>& bytes, const std::string& marker);

}  // namespace qc_test
