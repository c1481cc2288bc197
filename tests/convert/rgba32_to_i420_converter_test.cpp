// The scaler-based converter: B, G, R, A source pixels to I420, resizing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "quelmo_codecs.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ConverterCloser {
  void operator()(QcRgba32ToI420Converter* c) const { RGBA32toI420ConverterClose(c); }
};
using Converter = std::unique_ptr<QcRgba32ToI420Converter, ConverterCloser>;

Converter open(int sw, int sh, int dw, int dh) {
  return Converter(RGBA32toI420ConverterOpen(sw, sh, dw, dh));
}

struct Bgr {
  uint8_t b, g, r;
};

// A w x h B, G, R, A picture of four flat quadrants (noise in A).
Bytes quadrants(int w, int h, const Bgr (&q)[4]) {
  Bytes out(static_cast<size_t>(w) * h * 4);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const Bgr& p = q[(r >= h / 2) * 2 + (c >= w / 2)];
      uint8_t* px = &out[(static_cast<size_t>(r) * w + c) * 4];
      px[0] = p.b;
      px[1] = p.g;
      px[2] = p.r;
      px[3] = static_cast<uint8_t>(r * 31 + c * 7);
    }
  }
  return out;
}

// Y, U, V of each colour within the scaler's rounding.
struct Yuv {
  int y, u, v;
};
constexpr Bgr kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kGrey{128, 128, 128};
constexpr Yuv kRedYuv{82, 90, 240}, kGreenYuv{145, 54, 34}, kBlueYuv{41, 240, 110},
    kGreyYuv{126, 128, 128};

void expect_near(int got, int want, const char* what) {
  EXPECT_LE(std::abs(got - want), 2) << what << ": got " << got << ", want about " << want;
}

TEST(Rgba32ToI420Converter, ReadsTheFirstByteAsBlueUnlikeTheKernel) {
  // The same bytes, 255 0 0 255 per pixel, through both paths.
  const Bytes pixels = [] {
    Bytes p;
    for (int i = 0; i < 8 * 2; ++i) p.insert(p.end(), {255, 0, 0, 255});
    return p;
  }();
  Bytes kernel(8 * 2 * 3 / 2), scaler(8 * 2 * 3 / 2);
  RGBA32toYUV420P(8, 2, pixels.data(), kernel.data());
  const Converter conv = open(8, 2, 8, 2);
  ASSERT_NE(conv, nullptr);
  RGBA32toI420ConverterAction(conv.get(), pixels.data(), scaler.data());
  EXPECT_EQ(kernel[0], 82);  // red
  EXPECT_EQ(kernel[16], 90);
  EXPECT_EQ(kernel[20], 239);
  expect_near(scaler[0], kBlueYuv.y, "Y");
  expect_near(scaler[16], kBlueYuv.u, "U");
  expect_near(scaler[20], kBlueYuv.v, "V");
}

TEST(Rgba32ToI420Converter, EqualSizesDoNotResample) {
  // One-pixel black and white columns survive only if nothing is filtered.
  constexpr int w = 16, h = 8;
  Bytes src(w * h * 4);
  for (int p = 0; p < w * h; ++p) {
    const uint8_t level = (p % w) % 2 ? 255 : 0;
    src[p * 4] = src[p * 4 + 1] = src[p * 4 + 2] = level;
  }
  Bytes dst(w * h * 3 / 2);
  const Converter conv = open(w, h, w, h);
  ASSERT_NE(conv, nullptr);
  RGBA32toI420ConverterAction(conv.get(), src.data(), dst.data());
  for (int p = 0; p < w * h; ++p) expect_near(dst[p], (p % w) % 2 ? 235 : 16, "Y");
  for (size_t k = w * h; k < dst.size(); ++k) expect_near(dst[k], 128, "chroma");
}

TEST(Rgba32ToI420Converter, HalfSizeKeepsFourFlatQuadrants) {
  constexpr int sw = 64, sh = 48, dw = 32, dh = 24;
  const Bgr q[4] = {kRed, kGreen, kBlue, kGrey};
  const Yuv want[4] = {kRedYuv, kGreenYuv, kBlueYuv, kGreyYuv};
  const Bytes src = quadrants(sw, sh, q);
  Bytes dst(dw * dh * 3 / 2 + 16, 0xAA);  // bytes past the picture stay untouched
  const Converter conv = open(sw, sh, dw, dh);
  ASSERT_NE(conv, nullptr);
  RGBA32toI420ConverterAction(conv.get(), src.data(), dst.data());
  // Away from the edges between quadrants (where the filter blends two
  // neighbours) every sample is its quadrant's colour.
  auto check_plane = [&](const uint8_t* plane, int w, int h, int margin, int Yuv::*channel) {
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        if (std::abs(2 * r + 1 - h) <= 2 * margin || std::abs(2 * c + 1 - w) <= 2 * margin) {
          continue;
        }
        const int quadrant = (r >= h / 2) * 2 + (c >= w / 2);
        ASSERT_LE(std::abs(plane[r * w + c] - want[quadrant].*channel), 2)
            << "quadrant " << quadrant << " at " << r << "," << c;
      }
    }
  };
  check_plane(dst.data(), dw, dh, 2, &Yuv::y);
  check_plane(dst.data() + dw * dh, dw / 2, dh / 2, 2, &Yuv::u);
  check_plane(dst.data() + dw * dh * 5 / 4, dw / 2, dh / 2, 2, &Yuv::v);
  EXPECT_EQ(Bytes(dst.end() - 16, dst.end()), Bytes(16, 0xAA));
}

TEST(Rgba32ToI420Converter, OddSourceSizesAreAccepted) {
  // A 7x5 source read exactly (an overrun would show under AddressSanitizer).
  const Bgr q[4] = {kGrey, kGrey, kGrey, kGrey};
  const Bytes src = quadrants(7, 5, q);
  Bytes dst(8 * 6 * 3 / 2, 0);
  const Converter conv = open(7, 5, 8, 6);
  ASSERT_NE(conv, nullptr);
  RGBA32toI420ConverterAction(conv.get(), src.data(), dst.data());
  for (int p = 0; p < 8 * 6; ++p) expect_near(dst[p], kGreyYuv.y, "Y");
}

TEST(Rgba32ToI420Converter, RefusedSizesGiveNull) {
  struct Case {
    const char* what;
    int sw, sh, dw, dh;
  };
  const Case cases[] = {{"zero source width", 0, 4, 4, 4},
                        {"negative source height", 4, -4, 4, 4},
                        {"zero destination height", 4, 4, 4, 0},
                        {"negative destination width", 4, 4, -2, 4},
                        {"odd destination width", 8, 8, 5, 4},
                        {"odd destination height", 8, 8, 4, 3},
                        {"source stride past an int", 1 << 29, 2, 2, 2},
                        {"a source the scaler refuses", 1 << 16, 1 << 16, 2, 2},
                        {"a destination the scaler refuses", 2, 2, 1 << 16, 1 << 16}};
  for (const auto& c : cases) EXPECT_EQ(open(c.sw, c.sh, c.dw, c.dh), nullptr) << c.what;
}

TEST(Rgba32ToI420Converter, NullArgumentsDoNothing) {
  const Bytes src(8 * 8 * 4, 50);
  Bytes dst(8 * 8 * 3 / 2, 0xAA);
  RGBA32toI420ConverterAction(nullptr, src.data(), dst.data());
  RGBA32toI420ConverterClose(nullptr);
  const Converter conv = open(8, 8, 8, 8);
  ASSERT_NE(conv, nullptr);
  RGBA32toI420ConverterAction(conv.get(), nullptr, dst.data());
  RGBA32toI420ConverterAction(conv.get(), src.data(), nullptr);
  EXPECT_EQ(dst, Bytes(8 * 8 * 3 / 2, 0xAA));
}

TEST(Rgba32ToI420Converter, ManyOpenActionCloseCycles) {
  // Under LeakSanitizer a missed release shows as a leak at exit.
  const Bytes src(32 * 16 * 4, 200);
  Bytes dst(16 * 8 * 3 / 2);
  for (int i = 0; i < 20; ++i) {
    QcRgba32ToI420Converter* conv = RGBA32toI420ConverterOpen(32, 16, 16, 8);
    ASSERT_NE(conv, nullptr);
    RGBA32toI420ConverterAction(conv, src.data(), dst.data());
    RGBA32toI420ConverterClose(conv);
  }
}

}  // namespace
