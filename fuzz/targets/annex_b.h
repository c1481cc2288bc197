// Annex B NAL units of an H.264 or HEVC packet, for seeds that take units out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video_decode/annex_b.h"

namespace qc_fuzz {

// The packet without its parameter sets (H.264 SPS and PPS; HEVC VPS, SPS
// and PPS), start codes of the other units kept.
inline std::vector<uint8_t> without_parameter_sets(const std::vector<uint8_t>& packet, bool hevc) {
  std::vector<uint8_t> out;
  qc::NalUnitReader reader(packet.data(), packet.size(), hevc);
  qc::NalUnit unit;
  while (reader.next(&unit)) {
    const bool parameter_set =
        hevc ? (unit.type >= 32 && unit.type <= 34) : (unit.type == 7 || unit.type == 8);
    if (!parameter_set) {
      out.insert(out.end(), packet.begin() + long(unit.start), packet.begin() + long(unit.end));
    }
  }
  return out;
}

}  // namespace qc_fuzz
