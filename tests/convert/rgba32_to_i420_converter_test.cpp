// The scaler-based converter: B, G, R, A source pixels to I420, resizing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "frame/av_owned.h"
#include "quelmo_codecs.h"
#include "support/guarded_buffer.h"
#include "support/picture_compare.h"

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

TEST(Rgba32ToI420Converter, StaysInsideTheBuffersTheSizesDefine) {
  // Both buffers end at an inaccessible page: the scaler itself is not
  // instrumented, so this is what catches it reading or writing one byte too far.
  struct Case {
    int sw, sh, dw, dh;
  };
  // Tiny and narrow sizes are where the scaler's row readers and writers
  // run past a row.
  const Case cases[] = {{2, 2, 2, 2},           {2, 2, 16, 16},   {4, 6, 2, 2},
                        {6, 2, 14, 6},          {8, 2, 8, 2},     {30, 18, 30, 18},
                        {64, 48, 32, 24},       {34, 34, 18, 10}, {1280, 720, 1280, 720},
                        {1920, 1080, 1280, 720}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
    qc_test::GuardedBuffer src(static_cast<size_t>(c.sw) * c.sh * 4, 128);
    qc_test::GuardedBuffer dst(static_cast<size_t>(c.dw) * c.dh * 3 / 2, 0);
    const Converter conv = open(c.sw, c.sh, c.dw, c.dh);
    ASSERT_NE(conv, nullptr);
    RGBA32toI420ConverterAction(conv.get(), src.data(), dst.data());
    // Grey in, grey out: the last bytes of the V plane are written too.
    expect_near(dst[0], kGreyYuv.y, "first Y");
    expect_near(dst[dst.size() - 1], 128, "last V");
  }
}

// The scaler on its own, given room to overrun: a padded source and
// separate padded planes.
Bytes scaled_directly(const Bytes& src, int sw, int sh, int dw, int dh) {
  const qc::ScalerPtr sws(sws_getContext(sw, sh, AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
  Bytes padded_src = src;
  padded_src.resize(src.size() + 256);
  const int pad = 64;
  Bytes y((dw + pad) * dh), u((dw + pad) * dh / 2), v((dw + pad) * dh / 2);
  const uint8_t* const in[1] = {padded_src.data()};
  const int in_stride[1] = {sw * 4};
  uint8_t* const out[3] = {y.data(), u.data(), v.data()};
  const int out_strides[3] = {dw + pad, dw + pad, dw + pad};
  sws_scale(sws.get(), in, in_stride, 0, sh, out, out_strides);
  Bytes i420;
  for (int r = 0; r < dh; ++r) i420.insert(i420.end(), &y[r * (dw + pad)], &y[r * (dw + pad) + dw]);
  for (const Bytes* plane : {&u, &v}) {
    for (int r = 0; r < dh / 2; ++r) {
      i420.insert(i420.end(), &(*plane)[r * (dw + pad)], &(*plane)[r * (dw + pad) + dw / 2]);
    }
  }
  return i420;
}

TEST(Rgba32ToI420Converter, GivesTheScalersOwnResult) {
  // The last rows come from a padded copy and narrow pictures through padded
  // planes; neither may change a byte of what the scaler makes.
  struct Case {
    int sw, sh, dw, dh;
  };
  const Case cases[] = {
      {2, 2, 2, 2}, {6, 10, 4, 4}, {40, 30, 20, 16}, {96, 64, 128, 96}, {100, 60, 100, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
    Bytes src(static_cast<size_t>(c.sw) * c.sh * 4);
    for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint8_t>((k * 7919) >> 3);
    Bytes dst(static_cast<size_t>(c.dw) * c.dh * 3 / 2);
    const Converter conv = open(c.sw, c.sh, c.dw, c.dh);
    ASSERT_NE(conv, nullptr);
    RGBA32toI420ConverterAction(conv.get(), src.data(), dst.data());
    EXPECT_TRUE(qc_test::same_i420(scaled_directly(src, c.sw, c.sh, c.dw, c.dh).data(), dst.data(),
                                   c.dw, c.dh, "against the scaler alone"));
    // A second frame through the same converter gives the same bytes.
    Bytes again(dst.size());
    RGBA32toI420ConverterAction(conv.get(), src.data(), again.data());
    EXPECT_EQ(again, dst);
  }
}

TEST(Rgba32ToI420Converter, EverySizeThatOpensConvertsLikeOneScalerCall) {
  // A sample of the ratio space: sources 2..4096 x 2..2160 against
  // destinations down to 2x2, strong downscales (where the scaler's vertical
  // filter spans hundreds of rows), strong upscales, narrow and odd-half
  // widths, and sizes converted on several threads. Both buffers end at an
  // inaccessible page; the bytes must be those of one single-thread scaler
  // call over the whole picture.
  struct Size {
    int w, h;
  };
  const Size sources[] = {{2, 2},      {2, 1082},   {4, 2160},    {6, 34},   {8, 2},
                          {10, 480},   {30, 18},    {64, 64},     {318, 6},  {640, 480},
                          {1280, 720}, {1366, 768}, {1920, 1080}, {4096, 2}, {4096, 2160}};
  for (const Size& s : sources) {
    const Size destinations[] = {{2, 2},
                                 {4, 4},
                                 {16, 16},
                                 {2, 16},
                                 {16, 2},
                                 {s.w, s.h},
                                 {std::max(2, s.w / 4 * 2), std::max(2, s.h / 4 * 2)},
                                 {std::min(4096, s.w * 2), std::min(2160, s.h * 2)},
                                 {640, 480},
                                 {128, 256}};
    qc_test::GuardedBuffer src(static_cast<size_t>(s.w) * s.h * 4);
    for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint8_t>((k * 7919) >> 5);
    const Bytes src_copy(src.data(), src.data() + src.size());
    for (const Size& d : destinations) {
      // The largest pictures only at a few ratios, to keep the sweep short.
      if (static_cast<int64_t>(s.w) * s.h + static_cast<int64_t>(d.w) * d.h > 4'000'000 &&
          !(d.w <= 16 || d.w == s.w)) {
        continue;
      }
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " to " << d.w << "x" << d.h);
      const Converter conv = open(s.w, s.h, d.w, d.h);
      ASSERT_NE(conv, nullptr);
      qc_test::GuardedBuffer dst(static_cast<size_t>(d.w) * d.h * 3 / 2, 0xAA);
      RGBA32toI420ConverterAction(conv.get(), src.data(), dst.data());
      const Bytes got(dst.data(), dst.data() + dst.size());
      ASSERT_EQ(got, scaled_directly(src_copy, s.w, s.h, d.w, d.h));
    }
  }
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
                        {"odd source width", 7, 8, 8, 8},
                        {"odd source height", 8, 5, 8, 8},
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
