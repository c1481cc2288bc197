// The NAL unit reader the decoders share: units behind three- and four-byte
// start codes, their bounds and types.
#include "video_decode/annex_b.h"

#include <gtest/gtest.h>

#include <vector>

namespace qc {
namespace {

struct Seen {
  size_t start, header, end;
  int type;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> read_all(const std::vector<uint8_t>& bytes, bool hevc) {
  std::vector<Seen> seen;
  NalUnitReader reader(bytes.data(), bytes.size(), hevc);
  NalUnit unit;
  while (reader.next(&unit)) seen.push_back({unit.start, unit.header, unit.end, unit.type});
  return seen;
}

TEST(NalUnitReader, FindsUnitsBehindEitherStartCode) {
  // AUD (4-byte code), SPS (3-byte), IDR (4-byte) with a zero inside its data.
  const std::vector<uint8_t> h264 = {0,    0,    0, 1, 0x09, 0xF0, 0,    0,    1,    0x67,
                                     0x42, 0x00, 0, 0, 0,    1,    0x65, 0x88, 0x00, 0x03};
  EXPECT_EQ(read_all(h264, false),
            (std::vector<Seen>{{0, 4, 6, 9}, {6, 9, 12, 7}, {12, 16, 20, 5}}));
  // The same bytes read as HEVC give six-bit types.
  EXPECT_EQ(read_all(h264, true)[1].type, (0x67 >> 1) & 0x3F);
  // Leading garbage, a start code at the very end, and nothing at all.
  EXPECT_EQ(read_all({7, 7, 0, 0, 1, 0x41, 9, 0, 0, 1}, false), (std::vector<Seen>{{2, 5, 7, 1}}));
  EXPECT_TRUE(read_all({0, 0, 1}, false).empty());
  EXPECT_TRUE(read_all({}, false).empty());
  NalUnitReader none(nullptr, 16, false);
  NalUnit unit;
  EXPECT_FALSE(none.next(&unit));
}

TEST(NalUnitReader, TellsParameterSetPacketsFromPictures) {
  const std::vector<uint8_t> sets = {0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 1};
  EXPECT_TRUE(holds_only_non_picture_units(sets.data(), sets.size(), false));
  std::vector<uint8_t> with_slice = sets;
  with_slice.insert(with_slice.end(), {0, 0, 1, 0x41, 0x9A});
  EXPECT_FALSE(holds_only_non_picture_units(with_slice.data(), with_slice.size(), false));
  const uint8_t no_units[] = {1, 2, 3, 4};
  EXPECT_FALSE(holds_only_non_picture_units(no_units, sizeof no_units, false));
}

}  // namespace
}  // namespace qc
