// R-first RGB24/RGBA32 to I420 with the integer kernel, and the I420 to NV12
// copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "convert/i420_to_nv12.h"
#include "quelmo_codecs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The y, u and v fields hold the exact bytes the integer kernel must give for r, g and b, with no
// tolerance.
struct Colour {
  const char* name;
  uint8_t r, g, b;
  uint8_t y, u, v;
};

// Worked for red: Y is ((66 * 255 + 128) >> 8) + 16 = 82, and V is ((112 * 255 + 128) >> 8) + 128
// = 240, which the kernel's upper chroma limit cuts to 239. Blue's U reaches 239 the same way.
constexpr Colour kColours[] = {
    {"black", 0, 0, 0, 16, 128, 128},       {"white", 255, 255, 255, 235, 128, 128},
    {"grey", 128, 128, 128, 126, 128, 128}, {"red", 255, 0, 0, 82, 90, 239},
    {"green", 0, 255, 0, 144, 54, 34},      {"blue", 0, 0, 255, 41, 239, 110},
};

// A flat 2x2 picture in either layout; `alpha` fills the fourth byte.
Bytes flat(const Colour& c, int bytes_per_pixel, uint8_t alpha = 255) {
  Bytes out;
  for (int p = 0; p < 4; ++p) {
    out.insert(out.end(), {c.r, c.g, c.b});
    if (bytes_per_pixel == 4) out.push_back(alpha);
  }
  return out;
}

TEST(RgbToYUV420P, KnownColoursInBothLayouts) {
  for (const auto& c : kColours) {
    const Bytes want = {c.y, c.y, c.y, c.y, c.u, c.v};
    // Four Y bytes, one U and one V. No expected value equals the 0xAA fill, so a byte left
    // unwritten fails the comparison.
    Bytes from24(6, 0xAA), from32(6, 0xAA);
    // The temporary picture lives until the end of the full expression, so its pointer stays valid
    // throughout the call.
    RGB24toYUV420P(2, 2, flat(c, 3).data(), from24.data());
    RGBA32toYUV420P(2, 2, flat(c, 4).data(), from32.data());
    EXPECT_EQ(from24, want) << c.name;
    EXPECT_EQ(from32, want) << c.name;
  }
}

TEST(RgbToYUV420P, BottomRightPixelAloneSetsTheChroma) {
  // Black except the bottom-right pixel, which is red.
  Bytes rgb24(12, 0), rgba32(16, 0);
  // Pixel 3 starts at byte 3 * 3 = 9 here and at 3 * 4 = 12 in the four-byte layout. Averaging the
  // block would dilute the red, so full red chroma shows that one pixel is sampled.
  rgb24[9] = 255;
  rgba32[12] = 255;
  Bytes from24(6), from32(6);
  RGB24toYUV420P(2, 2, rgb24.data(), from24.data());
  RGBA32toYUV420P(2, 2, rgba32.data(), from32.data());
  EXPECT_EQ(from24, (Bytes{16, 16, 16, 82, 90, 239}));
  EXPECT_EQ(from32, (Bytes{16, 16, 16, 82, 90, 239}));
}

// The kernel written out pixel by pixel, the way the layout defines it.
Bytes reference_i420(const Bytes& rgb24, int w, int h) {
  // Width and height must be even, or the plane sizes and offsets below do not fit the samples
  // written.
  Bytes out(w * h * 3 / 2);
  auto clamp = [](int x, int lo, int hi) { return static_cast<uint8_t>(std::clamp(x, lo, hi)); };
  // For 10x6, U starts at 60 and V at 75, each plane holding 15 samples.
  size_t u_at = w * h, v_at = w * h * 5 / 4;
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const int r = rgb24[(i * w + j) * 3], g = rgb24[(i * w + j) * 3 + 1],
                b = rgb24[(i * w + j) * 3 + 2];
      out[i * w + j] = clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, 16, 235);
      // The odd row and column pick the bottom-right pixel of each 2x2 block. Scanning row by row
      // meets these in plane order, so the two cursors only need to advance.
      if (i % 2 == 1 && j % 2 == 1) {
        // The shift rounds negative sums down: red gives -9562 >> 8 = -38 and so 90, where a
        // division would give 91.
        out[u_at++] = clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128, 16, 239);
        out[v_at++] = clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 16, 239);
      }
    }
  }
  return out;
}

TEST(RgbToYUV420P, NoisePictureMatchesThePixelRuleAndIgnoresAlpha) {
  constexpr int w = 10, h = 6;
  std::mt19937 rng(7);
  Bytes rgb24(w * h * 3), rgba32;
  for (auto& b : rgb24) b = static_cast<uint8_t>(rng());
  for (int p = 0; p < w * h; ++p) {
    rgba32.insert(rgba32.end(), rgb24.begin() + 3 * p, rgb24.begin() + 3 * p + 3);
    rgba32.push_back(static_cast<uint8_t>(rng()));  // noise in the ignored byte
  }
  Bytes from24(w * h * 3 / 2), from32(w * h * 3 / 2);
  RGB24toYUV420P(w, h, rgb24.data(), from24.data());
  RGBA32toYUV420P(w, h, rgba32.data(), from32.data());
  const Bytes want = reference_i420(rgb24, w, h);
  EXPECT_EQ(from24, want);
  EXPECT_EQ(from32, want);
}

TEST(RgbToYUV420P, BadArgumentsWriteNothing) {
  // Large enough for every listed size in both layouts, so a conversion that wrongly went ahead
  // would show up in the destination bytes instead of reading past the source.
  const Bytes src(8 * 8 * 4, 90);
  struct Case {
    const char* what;
    const uint8_t* src;
    bool null_dst;
    int w, h;
  };
  const Case cases[] = {
      {"null source", nullptr, false, 4, 4},    {"null destination", src.data(), true, 4, 4},
      {"zero height", src.data(), false, 4, 0}, {"negative width", src.data(), false, -4, 4},
      {"odd width", src.data(), false, 5, 4},   {"odd height", src.data(), false, 4, 7}};
  for (const auto& c : cases) {
    Bytes from24(128, 0xAA), from32(128, 0xAA);
    // With a null destination the buffer is never passed on, so that case checks only that the
    // call returns.
    RGB24toYUV420P(c.w, c.h, c.src, c.null_dst ? nullptr : from24.data());
    RGBA32toYUV420P(c.w, c.h, c.src, c.null_dst ? nullptr : from32.data());
    EXPECT_EQ(from24, Bytes(128, 0xAA)) << c.what;
    EXPECT_EQ(from32, Bytes(128, 0xAA)) << c.what;
  }
}

TEST(I420ToNV12, InterleavesUFirstAndCopiesLuma) {
  {
    const Bytes i420 = {1, 2, 3, 4, 50, 60};
    Bytes y(4), uv(2);
    qc::i420_to_nv12(i420.data(), y.data(), uv.data(), 2, 2);
    EXPECT_EQ(y, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(uv, (Bytes{50, 60}));
  }
  constexpr int w = 6, h = 4;
  Bytes i420(w * h * 3 / 2);
  // The 36 values are all distinct, so a swapped or shifted sample cannot pass unnoticed.
  for (size_t k = 0; k < i420.size(); ++k) i420[k] = static_cast<uint8_t>(k);
  Bytes y(w * h), uv(w * h / 2);
  qc::i420_to_nv12(i420.data(), y.data(), uv.data(), w, h);
  EXPECT_EQ(y, Bytes(i420.begin(), i420.begin() + w * h));
  // U starts at 24 and V at 30, so the first pair must be 24, 30.
  for (int k = 0; k < w * h / 4; ++k) {
    EXPECT_EQ(uv[2 * k], i420[w * h + k]) << k;
    EXPECT_EQ(uv[2 * k + 1], i420[w * h * 5 / 4 + k]) << k;
  }
}

TEST(I420ToNV12, BadArgumentsWriteNothing) {
  const Bytes i420(96, 3);
  struct Case {
    const uint8_t* src;
    int w, h;
  };
  const Case cases[] = {{nullptr, 4, 4},
                        {i420.data(), 0, 4},
                        {i420.data(), 4, -1},
                        {i420.data(), 3, 4},
                        {i420.data(), 4, 3}};
  for (const auto& c : cases) {
    Bytes y(64, 0xAA), uv(64, 0xAA);
    qc::i420_to_nv12(c.src, y.data(), uv.data(), c.w, c.h);
    EXPECT_EQ(y, Bytes(64, 0xAA)) << c.w << "x" << c.h;
    EXPECT_EQ(uv, Bytes(64, 0xAA)) << c.w << "x" << c.h;
  }
  // A missing chroma plane must leave luma untouched too, so the arguments have to be checked
  // before the first copy.
  Bytes y(64, 0xAA);
  qc::i420_to_nv12(i420.data(), y.data(), nullptr, 4, 4);
  EXPECT_EQ(y, Bytes(64, 0xAA));
}

}  // namespace
