// Every dispatch path of the bulk converters against the colour rule and
// against the C kernels, the way checkasm pairs assembly with C.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "convert/bgra_i420_rows.h"
#include "convert/convert_dsp.h"
#include "convert/cpu_features.h"
#include "convert/i420_to_nv12.h"
#include "convert/nv12_rgb_rows.h"
#include "convert/rgb_to_i420_rows.h"
#include "convert/yuv_to_rgb_exceptions.h"
#include "convert/yuv_to_rgb_tables.h"
#include "convert/yuy2_rows.h"
#include "quelmo_codecs.h"
#include "support/cpu_paths.h"
#include "support/guarded_buffer.h"

namespace {

using qc_test::CpuPath;
using qc_test::runnable_cpu_paths;
using qc_test::ScopedCpuMask;

struct Size {
  int w, h;
};

// Even sizes around every block width (16, 32) and the 1024-sample chunk of
// the AVX2 kernel; odd ones must leave the destination untouched.
constexpr Size kEvenSizes[] = {{2, 2},    {4, 2},    {14, 2},   {16, 2},   {18, 4},
                               {30, 2},   {32, 2},   {34, 6},   {48, 4},   {62, 2},
                               {64, 8},   {66, 2},   {96, 10},  {130, 6},  {256, 4},
                               {2046, 2}, {2048, 2}, {2080, 4}, {320, 240}};
constexpr Size kOddSizes[] = {{1, 1}, {3, 2}, {2, 3}, {33, 4}, {64, 7}, {15, 15}};

std::vector<uint8_t> random_bytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Runs `convert(dst)` on a guarded destination of `size` bytes and returns
// what it wrote.
template <typename Convert>
std::vector<uint8_t> guarded_output(size_t size, Convert&& convert) {
  qc_test::GuardedBuffer buffer(size);
  convert(buffer.data());
  return std::vector<uint8_t>(buffer.data(), buffer.data() + size);
}

TEST(CpuDispatch, MaskSelectsTheCKernels) {
  ScopedCpuMask only_c(0);
  const qc::ConvertDsp dsp = qc::convert_dsp();
  EXPECT_EQ(dsp.i420_to_rgba32_rows, &qc::i420_to_rgba32_rows_c);
  EXPECT_EQ(dsp.merge_uv_row, &qc::merge_uv_row);
  EXPECT_EQ(dsp.yuy2_to_rgba32_row, &qc::yuy2_to_rgba32_row);
  EXPECT_EQ(dsp.rgb24_to_y_row, &qc::rgb24_to_y_row);
  EXPECT_EQ(qc::cpu_flags(), 0u);
}

TEST(CpuDispatch, EveryPathTheMachineHasIsListed) {
  const auto paths = runnable_cpu_paths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front().name, "c");
#if defined(__x86_64__)
  // x86-64 always has SSE2.
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[1].name, "sse2");
#endif
  for (const CpuPath& p : paths) std::printf("dispatch path: %s\n", p.name.c_str());
}

TEST(YuvExceptions, RedAndBlueMapsMatchTheRule) {
  // A channel is one off when the exact result is a whole number k in 1..255
  // and the double rule truncates it to k - 1.
  const auto& ex = qc::yuv_exception_tables();
  int red = 0, blue = 0;
  for (int c = 0; c < 256; ++c) {
    bool red_off = false, blue_off = false;
    for (int y = 0; y < 256; ++y) {
      const int n_red = 1164 * (y - 16) + 1596 * (c - 128);
      const int n_blue = 1164 * (y - 16) + 2018 * (c - 128);
      if (n_red % 1000 == 0 && n_red > 0 && n_red <= 255000 && qc::rule_red(y, c) != n_red / 1000)
        red_off = true;
      if (n_blue % 1000 == 0 && n_blue > 0 && n_blue <= 255000 &&
          qc::rule_blue(y, c) != n_blue / 1000)
        blue_off = true;
    }
    EXPECT_EQ(red_off, ((ex.red_bits[c / 8] >> (c % 8)) & 1) != 0) << "V " << c;
    EXPECT_EQ(blue_off, ((ex.blue_bits[c / 8] >> (c % 8)) & 1) != 0) << "U " << c;
    EXPECT_EQ(red_off, (ex.delta[0][c] & qc::kDeltaRed) != 0);
    EXPECT_EQ(blue_off, (ex.delta[c][0] & qc::kDeltaBlue) != 0);
    red += red_off;
    blue += blue_off;
  }
  // The rule does have such cases; without them this test would prove little.
  EXPECT_GT(red, 0);
  EXPECT_GT(blue, 0);
}

// All 2^24 (Y, U, V) inputs through every path of YUV420PtoRGBA32: for each
// U a 512 x 128 picture whose chroma row r holds V = r, r + 1, ... (mod 256)
// so that neighbouring samples differ, and whose 2 x 2 luma blocks in that
// row are 4r .. 4r + 3: every (Y, V) once.
TEST(YUV420PtoRGBA32, EveryInputOnEveryPathMatchesTheDoubleRule) {
  constexpr int kW = 512, kH = 128;
  std::vector<uint8_t> src(kW * kH * 3 / 2);
  uint8_t* const u_plane = src.data() + kW * kH;
  uint8_t* const v_plane = src.data() + kW * kH * 5 / 4;
  for (int cr = 0; cr < kH / 2; ++cr) {
    for (int cc = 0; cc < kW / 2; ++cc) {
      v_plane[cr * (kW / 2) + cc] = static_cast<uint8_t>(cr + cc);
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          src[(2 * cr + dy) * kW + 2 * cc + dx] = static_cast<uint8_t>(4 * cr + 2 * dy + dx);
        }
      }
    }
  }
  const auto paths = runnable_cpu_paths();
  std::vector<uint8_t> expected(kW * kH * 4);
  std::vector<uint8_t> dst(kW * kH * 4);
  std::vector<long> mismatches(paths.size(), 0);
  for (int u = 0; u < 256; ++u) {
    std::memset(u_plane, u, kW * kH / 4);
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        const uint8_t y = src[r * kW + c];
        const uint8_t v = v_plane[(r / 2) * (kW / 2) + c / 2];
        const qc::Rgb rgb = qc::yuv_to_rgb_by_rule(y, static_cast<uint8_t>(u), v);
        uint8_t* e = &expected[(r * kW + c) * 4];
        e[0] = rgb.r;
        e[1] = rgb.g;
        e[2] = rgb.b;
        e[3] = 255;
      }
    }
    for (size_t p = 0; p < paths.size(); ++p) {
      ScopedCpuMask path(paths[p].mask);
      YUV420PtoRGBA32(src.data(), dst.data(), kW, kH);
      if (dst != expected) {
        for (size_t i = 0; i < dst.size(); ++i) {
          if (dst[i] != expected[i] && mismatches[p]++ < 5) {
            const size_t px = i / 4;
            ADD_FAILURE() << paths[p].name << ": Y " << int(src[px]) << " U " << u << " V "
                          << int(v_plane[(px / kW / 2) * (kW / 2) + (px % kW) / 2]) << " channel "
                          << i % 4 << " got " << int(dst[i]) << " want " << int(expected[i]);
          }
        }
      }
    }
  }
  for (size_t p = 0; p < paths.size(); ++p) EXPECT_EQ(mismatches[p], 0) << paths[p].name;
}

TEST(YUV420PtoRGBA32, StreamingRowsGiveTheCachedRowsBytes) {
  // The non-temporal kernel (used for pictures larger than the cache, so the
  // exhaustive test above does not reach it) against the cached one on every
  // path, at destinations aligned for its stores and not.
  std::mt19937 rng(7);
  for (const CpuPath& p : runnable_cpu_paths()) {
    ScopedCpuMask path(p.mask);
    const qc::ConvertDsp dsp = qc::convert_dsp();
    for (const Size& s : kEvenSizes) {
      const auto y = random_bytes(static_cast<size_t>(s.w) * 2, rng);
      const auto u = random_bytes(static_cast<size_t>(s.w) / 2, rng);
      const auto v = random_bytes(static_cast<size_t>(s.w) / 2, rng);
      const size_t row = static_cast<size_t>(s.w) * 4;
      for (const size_t offset : {size_t{0}, size_t{16}, size_t{4}}) {
        alignas(64) static uint8_t want[2 * 2080 * 4 + 64], got[2 * 2080 * 4 + 64];
        dsp.i420_to_rgba32_rows(y.data(), y.data() + s.w, u.data(), v.data(), want + offset,
                                want + offset + row, s.w);
        dsp.i420_to_rgba32_rows_streaming(y.data(), y.data() + s.w, u.data(), v.data(),
                                          got + offset, got + offset + row, s.w);
        ASSERT_EQ(0, std::memcmp(want + offset, got + offset, 2 * row))
            << p.name << " width " << s.w << " offset " << offset;
      }
    }
  }
}

// All 2^24 inputs through every path of the YUY2 kernels: for each U a
// 256 x 256 picture whose pair m holds Y = 2m, 2m + 1 and, in row r,
// V = r + m (mod 256), so that neighbouring pairs differ. U picks
// the reading (swapped or not), the mirrored layout and the RGB24 output, so
// each kernel variant sees a quarter or half of all inputs.
TEST(ConvertYUY2, EveryInputOnEveryPathMatchesTheDoubleRule) {
  constexpr int kW = 256, kH = 256;
  const auto paths = runnable_cpu_paths();
  std::vector<uint8_t> src(kW * kH * 2), expected(kW * kH * 4), dst(kW * kH * 4);
  std::vector<long> mismatches(paths.size(), 0);
  for (int u = 0; u < 256; ++u) {
    const bool swap = u & 1, mirror = u & 2, rgb24 = (u & 12) == 12;
    const int bpp = rgb24 ? 3 : 4;
    for (int r = 0; r < kH; ++r) {
      for (int m = 0; m < kW / 2; ++m) {
        uint8_t* q = &src[(r * kW + 2 * m) * 2];
        q[0] = static_cast<uint8_t>(2 * m);
        const int v = (r + m) & 255;
        q[1] = static_cast<uint8_t>(swap ? v : u);
        q[2] = static_cast<uint8_t>(2 * m + 1);
        q[3] = static_cast<uint8_t>(swap ? u : v);
        for (int i = 0; i < 2; ++i) {
          const int column = mirror && !rgb24 ? kW - 1 - (2 * m + i) : 2 * m + i;
          const qc::Rgb rgb = qc::yuv_to_rgb_by_rule(
              static_cast<uint8_t>(2 * m + i), static_cast<uint8_t>(u), static_cast<uint8_t>(v));
          uint8_t* e = &expected[(r * kW + column) * bpp];
          e[0] = rgb.r;
          e[1] = rgb.g;
          e[2] = rgb.b;
          if (bpp == 4) e[3] = 255;
        }
      }
    }
    const size_t size = static_cast<size_t>(kW) * kH * bpp;
    for (size_t p = 0; p < paths.size(); ++p) {
      ScopedCpuMask path(paths[p].mask);
      if (rgb24) {
        ConvertYUY2toRGB24(kW, kH, src.data(), dst.data(), swap, 0);
      } else {
        ConvertYUY2toRGBA32(kW, kH, src.data(), dst.data(), nullptr, swap, 0, mirror);
      }
      if (std::memcmp(dst.data(), expected.data(), size) == 0) continue;
      for (size_t i = 0; i < size; ++i) {
        if (dst[i] != expected[i] && mismatches[p]++ < 5) {
          ADD_FAILURE() << paths[p].name
                        << (rgb24    ? " rgb24"
                            : mirror ? " mirrored"
                                     : "")
                        << ": byte " << i << " of row " << i / bpp / kW << ", U " << u << ", got "
                        << int(dst[i]) << " want " << int(expected[i]);
        }
      }
    }
  }
  for (size_t p = 0; p < paths.size(); ++p) EXPECT_EQ(mismatches[p], 0) << paths[p].name;
}

// The luma and chroma rows of RGB to I420 over all 2^24 colours on every
// path, in both layouts: per R one row of all (G, B) for luma, and one row of
// pairs whose right pixels run through all (G, B) (their left pixels, which
// must not matter, hold the complement).
TEST(RgbToYUV420P, EveryColourOnEveryPathMatchesTheIntegerRule) {
  const auto paths = runnable_cpu_paths();
  const auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
  std::vector<uint8_t> y_want(65536), u_want(65536), v_want(65536);
  std::vector<uint8_t> luma_row(65536 * 4), pair_row(2 * 65536 * 4);
  std::vector<uint8_t> y(65536), u(65536), v(65536);
  std::vector<long> mismatches(paths.size(), 0);
  for (int r = 0; r < 256; ++r) {
    for (int gb = 0; gb < 65536; ++gb) {
      const int g = gb >> 8, b = gb & 255;
      y_want[gb] =
          static_cast<uint8_t>(clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, 16, 235));
      u_want[gb] =
          static_cast<uint8_t>(clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128, 16, 239));
      v_want[gb] =
          static_cast<uint8_t>(clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 16, 239));
    }
    for (int rgb24 = 0; rgb24 < 2; ++rgb24) {
      const int bpp = rgb24 ? 3 : 4;
      for (int gb = 0; gb < 65536; ++gb) {
        const uint8_t px[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(gb >> 8),
                               static_cast<uint8_t>(gb), static_cast<uint8_t>(gb * 7)};
        std::memcpy(&luma_row[gb * bpp], px, bpp);
        for (int i = 0; i < bpp; ++i) pair_row[(2 * gb) * bpp + i] = static_cast<uint8_t>(~px[i]);
        std::memcpy(&pair_row[(2 * gb + 1) * bpp], px, bpp);
      }
      for (size_t p = 0; p < paths.size(); ++p) {
        const qc::ConvertDsp dsp = qc::convert_dsp_for(paths[p].mask);
        (rgb24 ? dsp.rgb24_to_y_row : dsp.rgba32_to_y_row)(luma_row.data(), y.data(), 65536);
        (rgb24 ? dsp.rgb24_to_uv_row : dsp.rgba32_to_uv_row)(pair_row.data(), u.data(), v.data(),
                                                             2 * 65536);
        if (y == y_want && u == u_want && v == v_want) continue;
        for (int gb = 0; gb < 65536; ++gb) {
          if ((y[gb] != y_want[gb] || u[gb] != u_want[gb] || v[gb] != v_want[gb]) &&
              mismatches[p]++ < 5) {
            ADD_FAILURE() << paths[p].name << (rgb24 ? " rgb24" : " rgba32") << ": R " << r << " G "
                          << (gb >> 8) << " B " << (gb & 255) << " got Y " << int(y[gb]) << " U "
                          << int(u[gb]) << " V " << int(v[gb]) << ", want " << int(y_want[gb])
                          << " " << int(u_want[gb]) << " " << int(v_want[gb]);
          }
        }
      }
    }
  }
  for (size_t p = 0; p < paths.size(); ++p) EXPECT_EQ(mismatches[p], 0) << paths[p].name;
}

// The bulk converters as a table: each takes a source of `source_size`
// bytes and writes outputs of the sizes listed, all at exactly their size so
// that a byte read or written past any of them faults.
struct Conversion {
  std::string name;
  size_t (*source_size)(size_t pixels);
  std::vector<size_t (*)(size_t pixels)> output_sizes;
  std::function<void(const uint8_t* src, uint8_t* const* dst, int w, int h)> run;
};
void PrintTo(const Conversion& c, std::ostream* out) {
  *out << c.name;
}

size_t i420_bytes(size_t n) {
  return n * 3 / 2;
}
size_t yuy2_bytes(size_t n) {
  return n * 2;
}
size_t rgb24_bytes(size_t n) {
  return n * 3;
}
size_t rgba32_bytes(size_t n) {
  return n * 4;
}
size_t luma_bytes(size_t n) {
  return n;
}
size_t nv12_chroma_bytes(size_t n) {
  return n / 2;
}

std::vector<Conversion> conversions() {
  std::vector<Conversion> table = {
      {"YUV420PtoRGBA32",
       i420_bytes,
       {rgba32_bytes},
       [](const uint8_t* src, uint8_t* const* dst, int w, int h) {
         YUV420PtoRGBA32(src, dst[0], w, h);
       }},
      {"RGB24toYUV420P",
       rgb24_bytes,
       {i420_bytes},
       [](const uint8_t* src, uint8_t* const* dst, int w, int h) {
         RGB24toYUV420P(w, h, src, dst[0]);
       }},
      {"RGBA32toYUV420P",
       rgba32_bytes,
       {i420_bytes},
       [](const uint8_t* src, uint8_t* const* dst, int w, int h) {
         RGBA32toYUV420P(w, h, src, dst[0]);
       }},
      {"i420_to_nv12",
       i420_bytes,
       {luma_bytes, nv12_chroma_bytes},
       [](const uint8_t* src, uint8_t* const* dst, int w, int h) {
         qc::i420_to_nv12(src, dst[0], dst[1], w, h);
       }},
  };
  // Every flag combination of both YUY2 exports, the I420 output of the
  // RGBA32 one included.
  for (int flags = 0; flags < 8; ++flags) {
    const bool swap = flags & 1, flip = flags & 2, mirror = flags & 4;
    const std::string suffix = "_flags" + std::to_string(flags);
    table.push_back({"ConvertYUY2toRGBA32" + suffix,
                     yuy2_bytes,
                     {rgba32_bytes, i420_bytes},
                     [=](const uint8_t* src, uint8_t* const* dst, int w, int h) {
                       ConvertYUY2toRGBA32(w, h, src, dst[0], dst[1], swap, flip, mirror);
                     }});
    if (!mirror) {
      table.push_back({"ConvertYUY2toRGB24" + suffix,
                       yuy2_bytes,
                       {rgb24_bytes},
                       [=](const uint8_t* src, uint8_t* const* dst, int w, int h) {
                         ConvertYUY2toRGB24(w, h, src, dst[0], swap, flip);
                       }});
    }
  }
  return table;
}

// Runs one conversion on one path and returns its outputs.
std::vector<std::vector<uint8_t>> run_guarded(const Conversion& c, const std::vector<uint8_t>& src,
                                              int w, int h, bool odd) {
  const size_t n = static_cast<size_t>(w) * h;
  qc_test::GuardedBuffer source(src.data(), c.source_size(n));
  std::vector<std::unique_ptr<qc_test::GuardedBuffer>> outputs;
  std::vector<uint8_t*> dst;
  for (const auto size : c.output_sizes) {
    // An odd picture may write nothing: its outputs are empty.
    outputs.push_back(std::make_unique<qc_test::GuardedBuffer>(odd ? 0 : size(n)));
    dst.push_back(outputs.back()->data());
  }
  c.run(source.data(), dst.data(), w, h);
  std::vector<std::vector<uint8_t>> result;
  for (const auto& out : outputs) result.emplace_back(out->data(), out->data() + out->size());
  return result;
}

class BulkConversion : public testing::TestWithParam<Conversion> {};

TEST_P(BulkConversion, RandomPicturesOfManySizesMatchTheCKernel) {
  const Conversion& c = GetParam();
  std::mt19937 rng(20240611);
  const auto paths = runnable_cpu_paths();
  for (const Size& s : kEvenSizes) {
    const auto src = random_bytes(c.source_size(static_cast<size_t>(s.w) * s.h), rng);
    std::vector<std::vector<uint8_t>> reference;
    for (const CpuPath& p : paths) {
      ScopedCpuMask path(p.mask);
      const auto outputs = run_guarded(c, src, s.w, s.h, false);
      if (reference.empty()) {
        reference = outputs;
      } else {
        EXPECT_EQ(outputs, reference) << p.name << " " << s.w << "x" << s.h;
      }
    }
  }
}

TEST_P(BulkConversion, OddSizesWriteNothingOnAnyPath) {
  const Conversion& c = GetParam();
  const std::vector<uint8_t> src(64 * 64 * 4, 128);
  for (const CpuPath& p : runnable_cpu_paths()) {
    ScopedCpuMask path(p.mask);
    for (const Size& s : kOddSizes) run_guarded(c, src, s.w, s.h, true);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, BulkConversion, testing::ValuesIn(conversions()),
                         [](const testing::TestParamInfo<Conversion>& info) {
                           return info.param.name;
                         });

// The C kernel's NV12 against the planes it interleaves, so that the table's
// comparison of paths rests on a correct reference.
TEST(I420ToNv12, CKernelCopiesLumaAndInterleavesChroma) {
  std::mt19937 rng(7);
  ScopedCpuMask only_c(0);
  for (const Size& s : kEvenSizes) {
    const size_t n = static_cast<size_t>(s.w) * s.h;
    const auto src = random_bytes(n * 3 / 2, rng);
    std::vector<uint8_t> y(n), uv(n / 2);
    qc::i420_to_nv12(src.data(), y.data(), uv.data(), s.w, s.h);
    ASSERT_TRUE(std::equal(y.begin(), y.end(), src.begin())) << s.w << "x" << s.h;
    for (size_t k = 0; k < n / 4; ++k) {
      ASSERT_EQ(uv[2 * k], src[n + k]) << s.w << "x" << s.h;
      ASSERT_EQ(uv[2 * k + 1], src[n * 5 / 4 + k]) << s.w << "x" << s.h;
    }
  }
}

TEST(BgraToI420Exact, EveryColourOnEveryPathMatchesTheCReader) {
  // All 2^24 colours as pixel pairs of one colour (A random), then random
  // pairs: luma bytes and 15-bit chroma pairs, each within its row.
  const auto paths = runnable_cpu_paths();
  std::mt19937 rng(11);
  constexpr int kWidth = 2 * 65536;
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 4);
  for (int r = 0; r < 257; ++r) {
    for (int k = 0; k < kWidth; ++k) {
      uint8_t* px = &row[static_cast<size_t>(k) * 4];
      const int gb = k / 2;
      px[0] = static_cast<uint8_t>(r < 256 ? gb & 255 : rng());
      px[1] = static_cast<uint8_t>(r < 256 ? gb >> 8 : rng());
      px[2] = static_cast<uint8_t>(r < 256 ? r : rng());
      px[3] = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> y_want(kWidth);
    std::vector<int16_t> uv_want(kWidth);
    qc::bgra_to_y_uv15_row(row.data(), y_want.data(), uv_want.data(), kWidth);
    for (const CpuPath& p : paths) {
      const qc::ConvertDsp dsp = qc::convert_dsp_for(p.mask);
      std::vector<uint8_t> y(kWidth);
      std::vector<int16_t> uv(kWidth);
      dsp.bgra_to_y_uv15_row(row.data(), y.data(), uv.data(), kWidth);
      ASSERT_EQ(y, y_want) << p.name << ", R " << r;
      ASSERT_EQ(uv, uv_want) << p.name << ", R " << r;
    }
  }
}

TEST(BgraToI420Exact, ShortRowsOnEveryPathStayWithinTheirBytes) {
  std::mt19937 rng(12);
  const auto paths = runnable_cpu_paths();
  for (int width = 2; width <= 200; width += 2) {
    const auto src = random_bytes(static_cast<size_t>(width) * 4, rng);
    std::vector<uint8_t> y_want(width);
    std::vector<int16_t> uv_want(width);
    qc::bgra_to_y_uv15_row(src.data(), y_want.data(), uv_want.data(), width);
    for (const CpuPath& p : paths) {
      const qc::ConvertDsp dsp = qc::convert_dsp_for(p.mask);
      std::vector<int16_t> uv(width);
      const auto y = guarded_output(width, [&](uint8_t* d) {
        const auto uv_bytes = guarded_output(static_cast<size_t>(width) * 2, [&](uint8_t* e) {
          dsp.bgra_to_y_uv15_row(src.data(), d, reinterpret_cast<int16_t*>(e), width);
        });
        std::memcpy(uv.data(), uv_bytes.data(), uv_bytes.size());
      });
      EXPECT_EQ(y, y_want) << p.name << ", width " << width;
      EXPECT_EQ(uv, uv_want) << p.name << ", width " << width;
    }
  }
}

TEST(BgraToI420Exact, VerticalFilterOnEveryPathMatchesTheCFilter) {
  // Any 16-bit samples and coefficients, where the 16-bit sums wrap and the
  // results clamp both ways, at every count up to past two AVX2 steps.
  std::mt19937 rng(13);
  const auto paths = runnable_cpu_paths();
  for (int count = 1; count <= 100; ++count) {
    std::vector<int16_t> rows[4];
    for (auto& r : rows) {
      r.resize(static_cast<size_t>(count) * 2);
      for (auto& v : r) v = static_cast<int16_t>(rng());
    }
    const int16_t* const row_ptrs[4] = {rows[0].data(), rows[1].data(), rows[2].data(),
                                        rows[3].data()};
    int16_t coefficients[4];
    for (auto& c : coefficients) c = static_cast<int16_t>(count % 3 == 0 ? rng() % 4097 : rng());
    const auto rounding = static_cast<int16_t>(rng() % 8);
    std::vector<uint8_t> u_want(count), v_want(count);
    qc::uv15_to_chroma_row(row_ptrs, coefficients, rounding, u_want.data(), v_want.data(), count);
    for (const CpuPath& p : paths) {
      const qc::ConvertDsp dsp = qc::convert_dsp_for(p.mask);
      std::vector<uint8_t> v;
      const auto u = guarded_output(count, [&](uint8_t* du) {
        v = guarded_output(count, [&](uint8_t* dv) {
          dsp.uv15_to_chroma_row(row_ptrs, coefficients, rounding, du, dv, count);
        });
      });
      EXPECT_EQ(u, u_want) << p.name << ", count " << count;
      EXPECT_EQ(v, v_want) << p.name << ", count " << count;
    }
  }
}

TEST(Nv12ToRgbExact, RowsOnEveryPathMatchTheCRows) {
  // Any bytes, coefficients and colour words, where the 16-bit sums wrap and
  // the channels clamp both ways, at every width up to past two AVX2 steps,
  // from sources and into rows that end at inaccessible pages.
  std::mt19937 rng(29);
  const auto paths = runnable_cpu_paths();
  for (int width = 2; width <= 100; width += 2) {
    std::vector<uint8_t> y(width), uv[4];
    for (auto& v : y) v = static_cast<uint8_t>(rng());
    for (auto& row : uv) {
      row.resize(width);
      for (auto& v : row) v = static_cast<uint8_t>(rng());
    }
    const qc_test::GuardedBuffer y_in(y.data(), y.size());
    const qc_test::GuardedBuffer uv_in[4] = {{uv[0].data(), uv[0].size()},
                                             {uv[1].data(), uv[1].size()},
                                             {uv[2].data(), uv[2].size()},
                                             {uv[3].data(), uv[3].size()}};
    const uint8_t* const rows[4] = {uv_in[0].data(), uv_in[1].data(), uv_in[2].data(),
                                    uv_in[3].data()};
    int16_t coefficients[4];
    for (auto& c : coefficients) c = static_cast<int16_t>(width % 3 == 0 ? rng() % 4097 : rng());
    qc::Nv12RgbWords words;
    for (int16_t* w :
         {&words.y_offset, &words.y_coeff, &words.u2b, &words.u2g, &words.v2g, &words.v2r}) {
      *w = static_cast<int16_t>(rng());
    }
    std::vector<uint8_t> bgr_want(static_cast<size_t>(width) * 3);
    std::vector<uint8_t> bgra_want(static_cast<size_t>(width) * 4);
    qc::nv12_to_bgr24_row(y_in.data(), rows, coefficients, words, bgr_want.data(), width);
    qc::nv12_to_bgra_row(y_in.data(), rows, coefficients, words, bgra_want.data(), width);
    for (const CpuPath& p : paths) {
      const qc::ConvertDsp dsp = qc::convert_dsp_for(p.mask);
      EXPECT_EQ(guarded_output(bgr_want.size(),
                               [&](uint8_t* out) {
                                 dsp.nv12_to_bgr24_row(y_in.data(), rows, coefficients, words, out,
                                                       width);
                               }),
                bgr_want)
          << p.name << ", width " << width;
      EXPECT_EQ(guarded_output(bgra_want.size(),
                               [&](uint8_t* out) {
                                 dsp.nv12_to_bgra_row(y_in.data(), rows, coefficients, words, out,
                                                      width);
                               }),
                bgra_want)
          << p.name << ", width " << width;
    }
  }
}

}  // namespace
