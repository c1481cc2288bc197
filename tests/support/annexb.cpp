#include "support/annexb.h"

#include <algorithm>

namespace qc_test {

std::vector<int> nal_unit_types(const uint8_t* data, size_t size, bool hevc) {
  std::vector<int> types;
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      const uint8_t header = data[i + 3];
      types.push_back(hevc ? (header >> 1) & 0x3F : header & 0x1F);
      i += 2;
    }
  }
  return types;
}

bool has_idr(const std::vector<uint8_t>& packet, bool hevc) {
  for (int type : nal_unit_types(packet, hevc)) {
    if (hevc ? (type == 19 || type == 20) : type == 5) return true;
  }
  return false;
}

bool has_parameter_sets(const std::vector<uint8_t>& packet, bool hevc) {
  bool vps = !hevc, sps = false, pps = false;
  for (int type : nal_unit_types(packet, hevc)) {
    const bool picture = hevc ? type < 32 : (type >= 1 && type <= 5);
    if (picture) break;
    if (hevc) {
      vps |= type == 32;
      sps |= type == 33;
      pps |= type == 34;
    } else {
      sps |= type == 7;
      pps |= type == 8;
    }
  }
  return vps && sps && pps;
}

std::string text_after(const std::vector<uint8_t>& bytes, const std::string& marker) {
  const auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  if (found == bytes.end()) return {};
  std::string text;
  for (auto it = found + static_cast<std::ptrdiff_t>(marker.size()); it != bytes.end(); ++it) {
    if (*it < 0x20 || *it > 0x7E) break;
    text.push_back(static_cast<char>(*it));
  }
  return text;
}

}  // namespace qc_test
