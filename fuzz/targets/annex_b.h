// Annex B NAL units of an H.264 or HEVC packet, for seeds that take units out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qc_fuzz {

// The packet without its parameter sets (H.264 SPS and PPS; HEVC VPS, SPS
// and PPS), start codes of the other units kept.
inline std::vector<uint8_t> without_parameter_sets(const std::vector<uint8_t>& packet, bool hevc) {
  struct Unit {
    size_t start, payload;  // start code, first byte after it
  };
  std::vector<Unit> units;
  for (size_t i = 0; i + 3 <= packet.size(); ++i) {
    if (packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1) {
      const size_t start = (i > 0 && packet[i - 1] == 0) ? i - 1 : i;
      units.push_back({start, i + 3});
      i += 2;
    }
  }
  std::vector<uint8_t> out;
  for (size_t u = 0; u < units.size(); ++u) {
    const size_t end = u + 1 < units.size() ? units[u + 1].start : packet.size();
    if (units[u].payload >= end) continue;
    const uint8_t header = packet[units[u].payload];
    const int type = hevc ? (header >> 1) & 0x3F : header & 0x1F;
    const bool parameter_set = hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
    if (!parameter_set)
      out.insert(out.end(), packet.begin() + long(units[u].start), packet.begin() + long(end));
  }
  return out;
}

}  // namespace qc_fuzz
