/*
 * Walks Annex-B packets one unit at a time through qc::NalUnitReader and answers questions about
 * what it finds. nal_unit_types reduces a packet to its type numbers, and the IDR and
 * parameter-set checks decide from that list alone. The start-code rewriter copies whole units
 * instead, while text_after ignores unit boundaries and searches the raw bytes.
 */
#include "support/annexb.h"

#include <algorithm>

#include "video_decode/annex_b.h"

namespace qc_test {

std::vector<int> nal_unit_types(const uint8_t* data, size_t size, bool hevc) {
  std::vector<int> types;
  qc::NalUnitReader reader(data, size, hevc);
  qc::NalUnit unit;
  while (reader.next(&unit)) types.push_back(unit.type);
  return types;
}

Bytes with_start_codes(const Bytes& packet, bool hevc, size_t start_code_length) {
  static constexpr uint8_t kLong[] = {0, 0, 0, 1};
  // For length 3 the pointer skips the first zero, so the copy up to kLong + 4 yields 0, 0, 1; any
  // other length yields all four bytes.
  const uint8_t* code = kLong + (start_code_length == 3 ? 1 : 0);
  Bytes out;
  qc::NalUnitReader reader(packet.data(), packet.size(), hevc);
  qc::NalUnit unit;
  while (reader.next(&unit)) {
    out.insert(out.end(), code, kLong + 4);
    out.insert(out.end(), packet.begin() + long(unit.header), packet.begin() + long(unit.end));
  }
  return out;
}

bool has_idr(const std::vector<uint8_t>& packet, bool hevc) {
  for (int type : nal_unit_types(packet, hevc)) {
    if (hevc ? (type == 19 || type == 20) : type == 5) return true;
  }
  return false;
}

bool has_parameter_sets(const std::vector<uint8_t>& packet, bool hevc) {
  // H.264 has no VPS, so that flag starts out true and the final test rests on the other two.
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
