#include "measure.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

uint64_t bgr_sse_scalar(const uint8_t* a, int a_step, const uint8_t* b, int b_step, size_t pixels) {
  uint64_t sum = 0;
  for (size_t p = 0; p < pixels; ++p, a += a_step, b += b_step) {
    for (int c = 0; c < 3; ++c) {
      const int d = int(a[c]) - int(b[c]);
      sum += static_cast<uint64_t>(d * d);
    }
  }
  return sum;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QC_DEMO_AVX2 1

// Eight pixels of B, G, R, X bytes (X cleared) in each 128-bit half's order.
__attribute__((target("avx2"))) inline __m256i load_bgr0(const uint8_t* p, int step) {
  if (step == 4) {
    const __m256i keep = _mm256_set1_epi32(0x00ffffff);
    return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), keep);
  }
  // Three bytes a pixel: four pixels from each 16-byte load.
  const __m256i packed = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  return _mm256_shuffle_epi8(packed, spread);
}

// The sum of squared differences over the pixels it can read safely in
// blocks of eight; `done` says how many it took.
__attribute__((target("avx2"))) uint64_t bgr_sse_avx2(const uint8_t* a, int a_step,
                                                      const uint8_t* b, int b_step, size_t pixels,
                                                      size_t& done) {
  // A 16-byte load of three-byte pixels reads 4 bytes past the eighth pixel.
  const size_t margin = a_step == 3 || b_step == 3 ? 2 : 0;
  const size_t blocks = pixels > margin ? (pixels - margin) / 8 : 0;
  const __m256i zero = _mm256_setzero_si256();
  uint64_t total = 0;
  size_t block = 0;
  while (block < blocks) {
    // 32-bit lanes take at most 4 * 255^2 a block: flush well before they overflow.
    const size_t end = std::min(blocks, block + 4096);
    __m256i sum = zero;
    for (; block < end; ++block) {
      const __m256i x = load_bgr0(a + block * 8 * size_t(a_step), a_step);
      const __m256i y = load_bgr0(b + block * 8 * size_t(b_step), b_step);
      const __m256i lo =
          _mm256_sub_epi16(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero));
      const __m256i hi =
          _mm256_sub_epi16(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(lo, lo));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(hi, hi));
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
    for (uint32_t lane : lanes) total += lane;
  }
  done = blocks * 8;
  return total;
}
#endif

}  // namespace

double bgr_mse(const uint8_t* a, int a_step, const uint8_t* b, int b_step, size_t pixels) {
  if (pixels == 0) return 0.0;
  uint64_t sum = 0;
  size_t done = 0;
#ifdef QC_DEMO_AVX2
  // Every picture of the road is compared once: at 4K the plain loop alone
  // would take most of a frame's time.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) sum = bgr_sse_avx2(a, a_step, b, b_step, pixels, done);
#endif
  sum += bgr_sse_scalar(a + done * size_t(a_step), a_step, b + done * size_t(b_step), b_step,
                        pixels - done);
  return double(sum) / (3.0 * double(pixels));
}

double psnr_from_mse(double mse) {
  if (mse <= 1e-10) return 99.0;
  return std::min(99.0, 10.0 * std::log10(255.0 * 255.0 / mse));
}

void PsnrStats::add(double mse) {
  ++pictures;
  mse_sum += mse;
  min_db = std::min(min_db, psnr_from_mse(mse));
}

double PsnrStats::mean_db() const {
  return pictures ? psnr_from_mse(mse_sum / double(pictures)) : 0.0;
}

namespace {

bool counts(const std::vector<bool>* mask, int mask_frame, size_t frame) {
  if (!mask) return true;
  const size_t i = frame / static_cast<size_t>(mask_frame);
  return i < mask->size() && (*mask)[i];
}

}  // namespace

AlignedSnr aligned_snr(const std::vector<float>& reference, const std::vector<float>& test,
                       int channels, int min_lag, int max_lag, const std::vector<bool>* mask,
                       int mask_frame) {
  const size_t ch = static_cast<size_t>(channels);
  const size_t ref_frames = reference.size() / ch;
  const size_t test_frames = test.size() / ch;
  // The lag by normalised correlation on the channels' sum, over the first
  // few seconds: enough to find it, and long runs stay quick.
  const size_t search_frames = std::min<size_t>(ref_frames, 131072);
  AlignedSnr best{min_lag, -1e9};
  double best_score = -2;
  for (int lag = min_lag; lag <= max_lag; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t f = 0; f < search_frames && f + size_t(lag) < test_frames; ++f) {
      if (!counts(mask, mask_frame, f)) continue;
      double x = 0, y = 0;
      for (size_t c = 0; c < ch; ++c) {
        x += reference[f * ch + c];
        y += test[(f + size_t(lag)) * ch + c];
      }
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    const double score = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -1;
    if (score > best_score) {
      best_score = score;
      best.lag = lag;
    }
  }
  double signal = 0, noise = 0;
  for (size_t f = 0; f < ref_frames && f + size_t(best.lag) < test_frames; ++f) {
    if (!counts(mask, mask_frame, f)) continue;
    for (size_t c = 0; c < ch; ++c) {
      const double x = reference[f * ch + c];
      const double d = x - test[(f + size_t(best.lag)) * ch + c];
      signal += x * x;
      noise += d * d;
    }
  }
  best.snr_db = noise > 0 ? 10.0 * std::log10(signal / noise) : 99.0;
  return best;
}
