// The colour rule, its tables and the I420 to RGBA32 converter.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "convert/yuv_to_rgb_tables.h"
#include "quelmo_codecs.h"

namespace {

// Expected values are written out by hand, not computed, so the rule and the tables are both held
// to something independent of either.
struct ColourCase {
  uint8_t y, u, v;
  uint8_t r, g, b;
};

constexpr ColourCase kColourCases[] = {
    {16, 128, 128, 0, 0, 0},         // black
    {235, 128, 128, 254, 254, 254},  // truncation, not rounding
    {255, 128, 128, 255, 255, 255},  // clamped above
    {128, 128, 128, 130, 130, 130},  // grey
    {81, 90, 240, 254, 0, 0},        // red
    {145, 54, 34, 0, 255, 0},        // green
    {41, 240, 110, 0, 0, 255},       // blue
};

// The tables are built by the first test that needs them; these run first in
// this program only when gtest is filtered to them, so both states are
// checked explicitly where it matters.
TEST(ColourRule, KnownValuesBeforeAndAfterTheTablesExist) {
  // The direct rule is checked before this test asks for the tables, and the same cases then go
  // through the lookup, so a failure shows which of the two paths is wrong.
  for (const auto& c : kColourCases) {
    const qc::Rgb by_rule = qc::yuv_to_rgb_by_rule(c.y, c.u, c.v);
    EXPECT_EQ(by_rule.r, c.r) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(by_rule.g, c.g) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(by_rule.b, c.b) << int(c.y) << "," << int(c.u) << "," << int(c.v);
  }
  qc::ensure_yuv_to_rgb_tables();
  for (const auto& c : kColourCases) {
    const qc::Rgb by_table = qc::yuv_to_rgb(c.y, c.u, c.v);
    EXPECT_EQ(by_table.r, c.r);
    EXPECT_EQ(by_table.g, c.g);
    EXPECT_EQ(by_table.b, c.b);
  }
}

TEST(ColourRule, TablesAgreeWithTheRuleForEveryInput) {
  qc::ensure_yuv_to_rgb_tables();
  const auto& t = qc::g_yuv_to_rgb_tables;
  // Mismatches are counted and asserted once: the loops make 2 * 65,536 comparisons for red and
  // blue and 16,777,216 for green, too many to report one by one.
  int mismatches = 0;
  for (int y = 0; y < 256; ++y) {
    for (int v = 0; v < 256; ++v) {
      if (t.red[y][v] != qc::rule_red(y, v)) ++mismatches;
      if (t.blue[y][v] != qc::rule_blue(y, v)) ++mismatches;
      for (int u = 0; u < 256; ++u) {
        // The green table is indexed [y][v][u], while the rule takes (y, u, v). Swapping the last
        // two indices would still compile and stay in bounds.
        if (t.green[y][v][u] != qc::rule_green(y, u, v)) ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ColourRule, BuildRunsOnceWhenManyThreadsRace) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so nothing reallocates under them. The elements are int
  // because vector<bool> packs its flags into shared words, and concurrent writes to neighbours
  // would race.
  std::vector<int> saw_black(16, 0);
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([i, &saw_black] {
      qc::ensure_yuv_to_rgb_tables();
      // Once the build returns, every entry is visible.
      const auto& t = qc::g_yuv_to_rgb_tables;
      // The green entry must be 255, so an entry still at zero cannot pass for a built one.
      saw_black[i] = t.built.load() && t.green[255][128][128] == 255 && t.red[16][128] == 0;
    });
  }
  for (auto& th : threads) th.join();
  // The count covers the whole process, so 1 is right whether these threads built the tables or an
  // earlier test did.
  EXPECT_EQ(qc::yuv_to_rgb_tables_build_count(), 1);
  for (int ok : saw_black) EXPECT_TRUE(ok);
}

// Builds a frame with flat chroma. Both sizes must be even and y may hold at most w * h bytes. For
// 2x2 the frame has 6 bytes: luma at 0 to 3, U at 4, V at 5.
std::vector<uint8_t> i420_of(int w, int h, const std::vector<uint8_t>& y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> frame(w * h * 3 / 2);
  std::copy(y.begin(), y.end(), frame.begin());
  std::fill(frame.begin() + w * h, frame.begin() + w * h * 5 / 4, u);
  std::fill(frame.begin() + w * h * 5 / 4, frame.end(), v);
  return frame;
}

TEST(YUV420PtoRGBA32, TwoByTwoGreyRamp) {
  const auto src = i420_of(2, 2, {16, 81, 145, 235}, 128, 128);
  std::vector<uint8_t> dst(16, 0xAA);
  YUV420PtoRGBA32(src.data(), dst.data(), 2, 2);
  // With neutral chroma the three channels are equal: luma 16, 81, 145 and 235 give 0, 75, 150 and
  // 254.
  const std::vector<uint8_t> expected = {0,   0,   0,   255, 75,  75,  75,  255,
                                         150, 150, 150, 255, 254, 254, 254, 255};
  EXPECT_EQ(dst, expected);
}

TEST(YUV420PtoRGBA32, ChromaRowServesTwoLumaRowsAndAlphaIsOpaque) {
  // 4x4: chroma row 0 is red-ish, chroma row 1 blue-ish; Y constant.
  const int w = 4, h = 4;
  std::vector<uint8_t> src(w * h * 3 / 2, 128);
  // In this 24-byte frame U takes bytes 16 to 19 and V bytes 20 to 23, two bytes per chroma row.
  uint8_t* u = src.data() + w * h;
  uint8_t* v = src.data() + w * h * 5 / 4;
  u[0] = u[1] = 90;  // row 0
  v[0] = v[1] = 240;
  u[2] = u[3] = 240;  // row 1
  v[2] = v[3] = 110;
  std::vector<uint8_t> dst(w * h * 4);
  YUV420PtoRGBA32(src.data(), dst.data(), w, h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const uint8_t* px = &dst[(r * w + c) * 4];
      const qc::Rgb want =
          r < 2 ? qc::yuv_to_rgb_by_rule(128, 90, 240) : qc::yuv_to_rgb_by_rule(128, 240, 110);
      EXPECT_EQ(px[0], want.r) << r << "," << c;
      EXPECT_EQ(px[1], want.g) << r << "," << c;
      EXPECT_EQ(px[2], want.b) << r << "," << c;
      EXPECT_EQ(px[3], 255);
    }
  }
}

TEST(YUV420PtoRGBA32, BadArgumentsWriteNothing) {
  std::vector<uint8_t> src(64 * 3 / 2, 100);
  struct Case {
    const uint8_t* src;
    bool null_dst;
    int w, h;
  };
  // The sizes are small enough that a conversion run by mistake would stay inside the 256-byte
  // destination and show up in the comparison. With a null destination the check is that the call
  // returns.
  const Case cases[] = {{nullptr, false, 4, 4},    {src.data(), true, 4, 4},
                        {src.data(), false, 0, 4}, {src.data(), false, 4, -2},
                        {src.data(), false, 3, 4}, {src.data(), false, 4, 5}};
  for (const auto& c : cases) {
    std::vector<uint8_t> dst(256, 0xAA);
    YUV420PtoRGBA32(c.src, c.null_dst ? nullptr : dst.data(), c.w, c.h);
    EXPECT_EQ(dst, std::vector<uint8_t>(256, 0xAA)) << c.w << "x" << c.h;
  }
}

}  // namespace
