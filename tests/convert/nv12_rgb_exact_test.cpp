// The one-pass NV12 to BGR24 / BGRA kernel against swscale itself: every
// byte of a single-thread sws_scale call with the download's flags, on every
// dispatch path, every colour, several band counts, from 2x8 to 3840x2160.
#include "convert/nv12_rgb_exact.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/av_owned.h"
#include "support/cpu_paths.h"
#include "support/guarded_buffer.h"
#include "support/picture_compare.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using Bytes = std::vector<uint8_t>;
using qc_test::runnable_cpu_paths;
using qc_test::ScopedCpuMask;

enum class Content { kNoise, kEdges, kGradient, kFlat };

struct Nv12 {
  int w = 0, h = 0;
  Bytes y, uv;  // tight planes
};

Nv12 make_picture(int w, int h, Content content, uint32_t seed) {
  Nv12 p{w, h, Bytes(static_cast<size_t>(w) * h), Bytes(static_cast<size_t>(w) * ((h + 1) / 2))};
  std::mt19937 rng(seed);
  const auto value = [&](int r, int c, int rows) -> uint8_t {
    switch (content) {
      case Content::kNoise:
        return static_cast<uint8_t>(rng());
      case Content::kEdges:
        // 0 or 255: the steepest chroma steps, where the bicubic filter
        // overshoots both ways.
        return (rng() & 1) ? 255 : 0;
      case Content::kGradient:
        return static_cast<uint8_t>((c * 255 / std::max(1, w - 1) + r * 255 / std::max(1, rows)) /
                                    2);
      case Content::kFlat:
        return static_cast<uint8_t>(seed);
    }
    return 0;
  };
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) p.y[static_cast<size_t>(r) * w + c] = value(r, c, h);
  }
  const int chroma_rows = (h + 1) / 2;
  for (int r = 0; r < chroma_rows; ++r) {
    for (int c = 0; c < w; ++c) p.uv[static_cast<size_t>(r) * w + c] = value(r, c, chroma_rows);
  }
  return p;
}

struct Colour {
  int matrix = -1;  // SWS_CS_*, or -1: swscale's default
  int range = -1;   // 1 full, 0 limited, -1: the default
  int brightness = 0;
  int contrast = 1 << 16;
  int saturation = 1 << 16;
};

std::string describe(const Colour& c) {
  return "matrix " + std::to_string(c.matrix) + " range " + std::to_string(c.range) +
         (c.contrast != 1 << 16 || c.saturation != 1 << 16 || c.brightness
              ? " b/c/s " + std::to_string(c.brightness) + "/" + std::to_string(c.contrast) + "/" +
                    std::to_string(c.saturation)
              : "");
}

// A scaler as the download makes one (same flags, colour set the same way),
// and the details the kernel reads back from it.
qc::ScalerPtr make_scaler(int w, int h, AVPixelFormat format, const Colour& colour,
                          qc::ScalerColourDetails& details) {
  qc::ScalerPtr sws(
      sws_getContext(w, h, AV_PIX_FMT_NV12, w, h, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
  EXPECT_TRUE(sws);
  if (!sws) return sws;
  int* inverse = nullptr;
  int* table = nullptr;
  int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
  EXPECT_GE(sws_getColorspaceDetails(sws.get(), &inverse, &src_range, &table, &dst_range,
                                     &brightness, &contrast, &saturation),
            0);
  const bool custom =
      colour.brightness || colour.contrast != 1 << 16 || colour.saturation != 1 << 16;
  if (colour.matrix >= 0 || colour.range >= 0 || custom) {
    EXPECT_GE(sws_setColorspaceDetails(
                  sws.get(), colour.matrix >= 0 ? sws_getCoefficients(colour.matrix) : inverse,
                  colour.range >= 0 ? colour.range : src_range, table, dst_range, colour.brightness,
                  colour.contrast, colour.saturation),
              0);
  }
  EXPECT_GE(sws_getColorspaceDetails(sws.get(), &inverse, &details.full_range, &table, &dst_range,
                                     &details.brightness, &details.contrast, &details.saturation),
            0);
  std::memcpy(details.inverse_table, inverse, sizeof details.inverse_table);
  return sws;
}

// One single-thread sws_scale call given room to overrun: padded planes and
// padded rows. Returns tight rows.
Bytes swscale_packed(SwsContext* sws, const Nv12& p, int bpp) {
  const int stride = p.w + 64;
  Bytes y(static_cast<size_t>(stride) * (p.h + 1)), uv(static_cast<size_t>(stride) * (p.h / 2 + 2));
  for (int r = 0; r < p.h; ++r) {
    std::memcpy(&y[static_cast<size_t>(r) * stride], &p.y[static_cast<size_t>(r) * p.w], p.w);
  }
  for (int r = 0; r < (p.h + 1) / 2; ++r) {
    std::memcpy(&uv[static_cast<size_t>(r) * stride], &p.uv[static_cast<size_t>(r) * p.w], p.w);
  }
  const int row = p.w * bpp, out_stride = row + 64;
  Bytes out(static_cast<size_t>(out_stride) * (p.h + 1));
  const uint8_t* const in[4] = {y.data(), uv.data(), nullptr, nullptr};
  const int in_strides[4] = {stride, stride, 0, 0};
  uint8_t* const planes[4] = {out.data(), nullptr, nullptr, nullptr};
  const int out_strides[4] = {out_stride, 0, 0, 0};
  EXPECT_EQ(sws_scale(sws, in, in_strides, 0, p.h, planes, out_strides), p.h);
  Bytes tight;
  for (int r = 0; r < p.h; ++r) {
    const uint8_t* at = out.data() + static_cast<size_t>(r) * out_stride;
    tight.insert(tight.end(), at, at + row);
  }
  return tight;
}

// The kernel from tight planes that end at inaccessible pages into tight
// rows that do too: nothing read or written past the last row.
Bytes exact_packed(qc::ExactNv12ToRgb& plan, const Nv12& p) {
  const qc_test::GuardedBuffer y(p.y.data(), p.y.size());
  const qc_test::GuardedBuffer uv(p.uv.data(), p.uv.size());
  const int row = p.w * plan.bytes_per_pixel;
  qc_test::GuardedBuffer out(static_cast<size_t>(row) * p.h, 0xAA);
  qc::convert_exact_nv12_to_rgb(plan, y.data(), p.w, uv.data(), p.w, out.data(), row);
  return Bytes(out.data(), out.data() + out.size());
}

struct Size {
  int w, h;
};

const Colour kDefault{};
const std::vector<Colour> kDownloadColours = {
    kDefault, {SWS_CS_ITU709, 0}, {SWS_CS_ITU709, 1}, {SWS_CS_ITU601, 1}, {-1, 0}};

void expect_swscale_bytes(const std::vector<Size>& sizes, const std::vector<Content>& contents,
                          const std::vector<Colour>& colours, const std::vector<int>& band_counts) {
#if defined(__x86_64__)
  ASSERT_TRUE(qc::exact_nv12_to_rgb_proven());
#else
  GTEST_SKIP() << "the exact converter mirrors x86's swscale only; elsewhere it is never used";
#endif
  for (const AVPixelFormat format : {AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA}) {
    const int bpp = format == AV_PIX_FMT_BGRA ? 4 : 3;
    for (const Size& s : sizes) {
      for (const Colour& colour : colours) {
        qc::ScalerColourDetails details;
        const qc::ScalerPtr sws = make_scaler(s.w, s.h, format, colour, details);
        ASSERT_TRUE(sws);
        for (const Content content : contents) {
          const Nv12 p =
              make_picture(s.w, s.h, content, static_cast<uint32_t>(s.w * 7 + s.h * 3 + bpp));
          const Bytes want = swscale_packed(sws.get(), p, bpp);
          for (const auto& path : runnable_cpu_paths()) {
            const ScopedCpuMask mask(path.mask);
            for (const int bands : band_counts) {
              SCOPED_TRACE(testing::Message()
                           << s.w << "x" << s.h << " to " << bpp << " bytes, " << describe(colour)
                           << ", content " << static_cast<int>(content) << ", " << path.name << ", "
                           << bands << " bands");
              const auto plan = qc::make_exact_nv12_to_rgb(s.w, s.h, bpp, details, bands);
              ASSERT_TRUE(plan);
              const Bytes got = exact_packed(*plan, p);
              ASSERT_EQ(got.size(), want.size());
              ASSERT_TRUE(qc_test::same_picture(want.data(), got.data(), s.w, s.h, s.w * bpp, bpp,
                                                "against swscale"));
            }
          }
        }
      }
    }
  }
}

TEST(ExactNv12ToRgb, EverySmallHeightGivesSwscalesBytes) {
  // Heights 9 to 40, odd ones too: the filter's short forms and its edge
  // rows, the last two rows on swscale's C writer; bands of one row up to
  // more bands than rows of the x86 writer.
  std::vector<Size> sizes;
  for (int h = 9; h <= 40; ++h) sizes.push_back({34, h});
  expect_swscale_bytes(sizes, {Content::kNoise, Content::kEdges}, kDownloadColours, {1, 2, 7});
}

TEST(ExactNv12ToRgb, EveryNarrowWidthGivesSwscalesBytes) {
  // Widths 2 to 80 (under, at and past each SIMD block), and the widths
  // around the larger blocks.
  std::vector<Size> sizes;
  for (int w = 2; w <= 80; w += 2) sizes.push_back({w, 10});
  for (const int w : {94, 96, 98, 126, 128, 130, 318}) sizes.push_back({w, 12});
  expect_swscale_bytes(sizes, {Content::kNoise, Content::kEdges, Content::kGradient},
                       {kDefault, {SWS_CS_ITU709, 1}}, {1, 2});
}

TEST(ExactNv12ToRgb, EveryColourTheDecodersAskForGivesSwscalesBytes) {
  // Every matrix colour_of passes on, in every range, and flat pictures at
  // the extremes; then colour details away from the defaults, which the
  // coefficients are derived from like swscale's.
  std::vector<Colour> colours;
  for (const int matrix : {-1, SWS_CS_ITU709, SWS_CS_FCC, SWS_CS_ITU601, SWS_CS_SMPTE170M,
                           SWS_CS_SMPTE240M, SWS_CS_BT2020}) {
    for (const int range : {-1, 0, 1}) colours.push_back({matrix, range});
  }
  expect_swscale_bytes({{64, 12}}, {Content::kNoise, Content::kEdges, Content::kGradient}, colours,
                       {1});
  expect_swscale_bytes({{64, 12}}, {Content::kNoise, Content::kEdges},
                       {{SWS_CS_ITU709, 0, 12, 1 << 16, 3 << 15},
                        {-1, 1, -20, 5 << 14, 1 << 16},
                        {SWS_CS_BT2020, 0, 0, 3 << 15, 3 << 15}},
                       {1});
}

TEST(ExactNv12ToRgb, LargePicturesGiveSwscalesBytes) {
  // The window decoder's sizes, on one band and on the download's counts.
  expect_swscale_bytes({{1280, 720}, {1920, 1080}, {1366, 768}}, {Content::kNoise},
                       {kDefault, {SWS_CS_ITU709, 0}}, {1, 5, 8});
  expect_swscale_bytes({{3840, 2160}}, {Content::kNoise}, {{SWS_CS_ITU709, 0}}, {1, 8});
}

TEST(ExactNv12ToRgb, RefusesWhatItIsNotProvenFor) {
  qc::ScalerColourDetails details;
  std::memcpy(details.inverse_table, sws_getCoefficients(SWS_CS_DEFAULT),
              sizeof details.inverse_table);
  EXPECT_FALSE(qc::make_exact_nv12_to_rgb(0, 10, 3, details));
  EXPECT_FALSE(qc::make_exact_nv12_to_rgb(-2, 10, 3, details));
  EXPECT_FALSE(qc::make_exact_nv12_to_rgb(3, 10, 3, details));  // odd: full chroma in swscale
  EXPECT_FALSE(qc::make_exact_nv12_to_rgb(2, 8, 4, details));   // a two-tap filter
  EXPECT_FALSE(qc::make_exact_nv12_to_rgb(2, 0, 4, details));
  EXPECT_FALSE(qc::make_exact_nv12_to_rgb(2, 10, 2, details));
  // A saturation whose table lookups fall outside swscale's tables.
  qc::ScalerColourDetails wild = details;
  wild.saturation = 8 << 16;
  EXPECT_FALSE(qc::make_exact_nv12_to_rgb(2, 10, 3, wild));
#if defined(__x86_64__)
  EXPECT_TRUE(qc::make_exact_nv12_to_rgb(2, 9, 3, details));
#endif
}

}  // namespace
