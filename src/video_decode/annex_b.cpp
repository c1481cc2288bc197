#include "video_decode/annex_b.h"

namespace qc {

size_t NalUnitReader::find_start(size_t from) const {
  for (size_t i = from; i + 3 <= size_; ++i) {
    if (data_[i + 2] > 1) {
      i += 2;  // no start code can end before i + 3
      continue;
    }
    if (data_[i] == 0 && data_[i + 1] == 0 && data_[i + 2] == 1) return i + 3;
  }
  return size_ + 1;
}

bool NalUnitReader::next(NalUnit* unit) {
  if (next_ >= size_) return false;  // none left, or a start code at the very end
  const size_t header = next_;
  const size_t following = find_start(header);
  unit->start = header - 3;
  if (unit->start > 0 && data_[unit->start - 1] == 0) --unit->start;
  unit->header = header;
  if (following > size_) {
    unit->end = size_;
  } else {
    unit->end = following - 3;
    // The zero of a four-byte start code belongs to the next unit.
    if (unit->end > header && data_[unit->end - 1] == 0) --unit->end;
  }
  const uint8_t byte = data_[header];
  unit->type = hevc_ ? (byte >> 1) & 0x3F : byte & 0x1F;
  next_ = following;
  return true;
}

bool holds_only_non_picture_units(const uint8_t* data, size_t size, bool hevc) {
  NalUnitReader reader(data, size, hevc);
  NalUnit unit;
  int units = 0;
  while (reader.next(&unit)) {
    if (hevc ? unit.type < 32 : is_h264_slice(unit.type)) return false;
    ++units;
  }
  return units > 0;
}

bool holds_decoding_start(const uint8_t* data, size_t size, bool hevc) {
  NalUnitReader reader(data, size, hevc);
  NalUnit unit;
  while (reader.next(&unit)) {
    const int t = unit.type;
    if (hevc ? (t >= 16 && t <= 23) || (t >= 32 && t <= 34) : t == 5 || t == 7 || t == 8) {
      return true;
    }
  }
  return false;
}

}  // namespace qc
