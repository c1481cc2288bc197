// The one-pass BGRA to I420 kernel against swscale itself: every byte of a
// single-thread sws_scale call, on every dispatch path, at sizes from 2x2
// to 4096x2160 and on content that reaches every extreme of its arithmetic.
#include "convert/bgra_i420_exact.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/bgra_i420_rows.h"
#include "convert/convert_dsp.h"
#include "frame/av_owned.h"
#include "support/cpu_paths.h"
#include "support/guarded_buffer.h"
#include "support/picture_compare.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qc_test::runnable_cpu_paths;
using qc_test::ScopedCpuMask;

enum class Content { kZero, kFull, kGradient, kNoise, kEdges };

const char* name(Content c) {
  switch (c) {
    case Content::kZero:
      return "all 0";
    case Content::kFull:
      return "all 255";
    case Content::kGradient:
      return "gradients";
    case Content::kNoise:
      return "noise";
    case Content::kEdges:
      return "0/255 edges";
  }
  return "?";
}

Bytes make_picture(int w, int h, Content content, uint32_t seed) {
  Bytes out(static_cast<size_t>(w) * h * 4);
  std::mt19937 rng(seed);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      uint8_t* px = &out[(static_cast<size_t>(r) * w + c) * 4];
      for (int k = 0; k < 4; ++k) {
        switch (content) {
          case Content::kZero:
            px[k] = 0;
            break;
          case Content::kFull:
            px[k] = 255;
            break;
          case Content::kGradient:
            px[k] = static_cast<uint8_t>(k == 0   ? c * 255 / std::max(1, w - 1)
                                         : k == 1 ? r * 255 / std::max(1, h - 1)
                                                  : (r + c) * (k + 1));
            break;
          case Content::kNoise:
            px[k] = static_cast<uint8_t>(rng());
            break;
          case Content::kEdges:
            // Each channel 0 or 255 at random: the widest pair sums and the
            // steepest vertical steps.
            px[k] = (rng() & 1) ? 255 : 0;
            break;
        }
      }
    }
  }
  return out;
}

// One single-thread sws_scale call given room to overrun: a padded source
// and padded planes. Returns tight I420.
Bytes swscale_i420(const Bytes& src, int w, int h) {
  const qc::ScalerPtr sws(sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr));
  EXPECT_TRUE(sws);
  if (!sws) return {};
  Bytes padded = src;
  padded.resize(src.size() + 256);
  const int stride = w + 64;
  Bytes planes[3] = {Bytes(static_cast<size_t>(stride) * h), Bytes(static_cast<size_t>(stride) * h),
                     Bytes(static_cast<size_t>(stride) * h)};
  const uint8_t* const in[4] = {padded.data(), nullptr, nullptr, nullptr};
  const int in_stride[4] = {w * 4, 0, 0, 0};
  uint8_t* const out[4] = {planes[0].data(), planes[1].data(), planes[2].data(), nullptr};
  const int out_strides[4] = {stride, stride, stride, 0};
  sws_scale(sws.get(), in, in_stride, 0, h, out, out_strides);
  Bytes i420;
  for (int p = 0; p < 3; ++p) {
    const int pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
    for (int r = 0; r < ph; ++r) {
      const uint8_t* row = planes[p].data() + static_cast<size_t>(r) * stride;
      i420.insert(i420.end(), row, row + pw);
    }
  }
  return i420;
}

// The kernel into a tight I420 buffer that ends at an inaccessible page,
// from a source that does too.
Bytes exact_i420(qc::ExactBgraToI420& plan, const Bytes& src, int w, int h) {
  qc_test::GuardedBuffer in(src.size());
  std::copy(src.begin(), src.end(), in.data());
  qc_test::GuardedBuffer out(static_cast<size_t>(w) * h * 3 / 2, 0xAA);
  const size_t luma = static_cast<size_t>(w) * h;
  uint8_t* const planes[3] = {out.data(), out.data() + luma, out.data() + luma + luma / 4};
  const int strides[3] = {w, w / 2, w / 2};
  qc::convert_exact_bgra_to_i420(plan, in.data(), planes, strides);
  return Bytes(out.data(), out.data() + out.size());
}

struct Size {
  int w, h;
};

void expect_swscale_bytes(const std::vector<Size>& sizes, const std::vector<Content>& contents,
                          const std::vector<int>& band_counts) {
#if defined(__x86_64__)
  ASSERT_TRUE(qc::exact_bgra_to_i420_proven());
#else
  GTEST_SKIP() << "the exact converter mirrors x86's swscale only; elsewhere it is never used";
#endif
  for (const Size& s : sizes) {
    for (const Content content : contents) {
      const Bytes src = make_picture(s.w, s.h, content, static_cast<uint32_t>(s.w * 7 + s.h));
      const Bytes want = swscale_i420(src, s.w, s.h);
      for (const auto& path : runnable_cpu_paths()) {
        const ScopedCpuMask mask(path.mask);
        for (const int bands : band_counts) {
          SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << ", " << name(content) << ", "
                                          << path.name << ", " << bands << " bands");
          const auto plan = qc::make_exact_bgra_to_i420(s.w, s.h, bands);
          ASSERT_TRUE(plan);
          const Bytes got = exact_i420(*plan, src, s.w, s.h);
          ASSERT_EQ(got.size(), want.size());
          ASSERT_TRUE(qc_test::same_i420(want.data(), got.data(), s.w, s.h, "against swscale"));
        }
      }
    }
  }
}

const std::vector<Content> kAllContents = {Content::kZero, Content::kFull, Content::kGradient,
                                           Content::kNoise, Content::kEdges};

TEST(ExactBgraToI420, EverySmallHeightGivesSwscalesBytes) {
  // Heights up to 64 rows, where swscale's vertical chroma filter has its
  // special short forms (2, 4, 6 rows) and its edge rows; bands of one row
  // pair up to one per chroma row.
  std::vector<Size> sizes;
  for (int h = 2; h <= 64; h += 2) sizes.push_back({34, h});
  expect_swscale_bytes(sizes, {Content::kNoise, Content::kEdges}, {1, 2, 3, 32});
}

TEST(ExactBgraToI420, EveryNarrowWidthGivesSwscalesBytes) {
  // Widths 2 to 80 (under, at and past each SIMD block, and the narrow
  // widths swscale's readers and writers run past), on every content.
  std::vector<Size> sizes;
  for (int w = 2; w <= 80; w += 2) sizes.push_back({w, 6});
  for (const int w : {94, 96, 98, 126, 128, 130, 318}) sizes.push_back({w, 10});
  expect_swscale_bytes(sizes, kAllContents, {1, 2});
}

TEST(ExactBgraToI420, LargePicturesGiveSwscalesBytes) {
  // Sampled large sizes, tall and wide extremes, on one band and on many.
  expect_swscale_bytes({{2, 1082}, {4096, 2}, {1366, 768}, {1920, 1080}, {1000, 130}},
                       {Content::kNoise, Content::kGradient}, {1, 5, 16});
  expect_swscale_bytes({{3840, 2160}, {4096, 2160}}, {Content::kNoise}, {1, 12});
}

TEST(ExactBgraToI420, RefusesWhatItIsNotProvenFor) {
  EXPECT_FALSE(qc::make_exact_bgra_to_i420(0, 2));
  EXPECT_FALSE(qc::make_exact_bgra_to_i420(2, 0));
  EXPECT_FALSE(qc::make_exact_bgra_to_i420(3, 2));  // odd width: swscale reads past each row
  EXPECT_FALSE(qc::make_exact_bgra_to_i420(2, 3));  // odd height: another vertical filter
  EXPECT_FALSE(qc::make_exact_bgra_to_i420(-2, 2));
}

TEST(ExactBgraToI420, InteriorChromaRowsAreTheOneThreeThreeOneFilter) {
  std::vector<qc::ScalerChromaTaps> taps;
  ASSERT_TRUE(qc::scaler_chroma_taps(1080, taps));
  ASSERT_EQ(taps.size(), 540u);
  // The edges fold the taps outside the picture onto its first and last rows.
  EXPECT_EQ(taps[0].first_row, 0);
  EXPECT_EQ(std::vector<int>(taps[0].coefficients, taps[0].coefficients + 4),
            (std::vector<int>{2048, 1536, 512, 0}));
  EXPECT_EQ(taps[100].first_row, 199);
  EXPECT_EQ(std::vector<int>(taps[100].coefficients, taps[100].coefficients + 4),
            (std::vector<int>{512, 1536, 1536, 512}));
  EXPECT_EQ(taps[539].first_row, 1076);
  EXPECT_EQ(std::vector<int>(taps[539].coefficients, taps[539].coefficients + 4),
            (std::vector<int>{0, 512, 1536, 2048}));
}

}  // namespace
