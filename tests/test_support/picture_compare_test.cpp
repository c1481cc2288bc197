// The picture comparison the tests report byte-exact failures with: it must
// fail on any differing byte of the picture, name the first in raster order
// with both values, count them all, and leave row padding and excluded
// channels alone.
#include "support/picture_compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A 5x3 picture of 4-byte pixels in rows of 24 bytes (4 bytes of padding).
constexpr int kW = 5, kH = 3, kStride = 24, kBpp = 4;

Bytes picture() {
  Bytes p(static_cast<size_t>(kStride) * kH);
  for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint8_t>(k * 37 + 11);
  return p;
}

std::string message(const ::testing::AssertionResult& r) {
  return r.message();
}

TEST(SamePicture, IgnoresPaddingAndExcludedChannelsOnly) {
  const Bytes want = picture();
  Bytes got = want;
  for (int y = 0; y < kH; ++y) {
    for (int k = kW * kBpp; k < kStride; ++k) got[static_cast<size_t>(y) * kStride + k] ^= 0xFF;
    for (int x = 0; x < kW; ++x) got[static_cast<size_t>(y) * kStride + x * kBpp + 3] ^= 0xFF;
  }
  EXPECT_TRUE(qc_test::same_picture(want.data(), got.data(), kW, kH, kStride, kBpp, "BGRX", 3));
  EXPECT_FALSE(qc_test::same_picture(want.data(), got.data(), kW, kH, kStride, kBpp, "BGRA"));
}

TEST(SamePicture, NamesTheFirstDifferenceAndCountsThemAll) {
  struct Change {
    int x, y, channel;
  };
  struct Case {
    std::vector<Change> changes;
    size_t first;  // the change the report names
    std::string report;
  };
  const Case cases[] = {
      {{{0, 0, 0}}, 0, "1 of 60 bytes differ; the first at x 0, y 0, channel 0"},
      {{{4, 2, 3}}, 0, "1 of 60 bytes differ; the first at x 4, y 2, channel 3"},
      // Raster order: the later row's change is not the first, whatever
      // its column.
      {{{0, 2, 1}, {3, 1, 2}, {4, 1, 0}},
       1,
       "3 of 60 bytes differ; the first at x 3, y 1, channel 2"},
  };
  for (const Case& c : cases) {
    const Bytes want = picture();
    Bytes got = want;
    for (const Change& ch : c.changes) {
      got[static_cast<size_t>(ch.y) * kStride + ch.x * kBpp + ch.channel] += 1;
    }
    const Change& first = c.changes[c.first];
    const size_t at = static_cast<size_t>(first.y) * kStride + first.x * kBpp + first.channel;
    const auto r = qc_test::same_picture(want.data(), got.data(), kW, kH, kStride, kBpp, "label");
    ASSERT_FALSE(r);
    EXPECT_EQ(message(r), "label: " + c.report + ": want " + std::to_string(want[at]) + ", got " +
                              std::to_string(got[at]));
  }
}

TEST(SamePicture, I420NamesThePlane) {
  // 6x4: Y 24 bytes, U and V 3x2 each.
  Bytes want(36);
  for (size_t k = 0; k < want.size(); ++k) want[k] = static_cast<uint8_t>(k);
  EXPECT_TRUE(qc_test::same_i420(want.data(), want.data(), 6, 4, "i420"));
  Bytes got = want;
  got[24 + 6 + 4] = 200;  // V, x 1, y 1
  EXPECT_EQ(message(qc_test::same_i420(want.data(), got.data(), 6, 4, "i420")),
            "i420 V: 1 of 6 bytes differ; the first at x 1, y 1, channel 0: want 34, got 200");
  got[5] = 0;  // Y, x 5, y 0
  const std::string both = message(qc_test::same_i420(want.data(), got.data(), 6, 4, "i420"));
  EXPECT_NE(both.find("i420 Y: 1 of 24 bytes differ; the first at x 5, y 0"), std::string::npos)
      << both;
  EXPECT_NE(both.find("i420 V:"), std::string::npos) << both;
}

}  // namespace
