// The rows of nv12_rgb_rows.h with AVX2, 32 pixels a step: the same 16-bit
// words, products and wrapping sums as the C rows (and swscale's MMX code).
// Unpacks work within 128-bit lanes; the pixel order comes back in the
// final permutes.
#include <immintrin.h>

#include <cstring>

#include "convert/nv12_rgb_rows.h"
#include "convert/x86/rows_x86.h"

namespace qc {

namespace {

// Two words, first in the low half of each 32-bit lane.
int word_pair(int16_t first, int16_t second) {
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16 |
                          static_cast<uint16_t>(first));
}

struct Constants {
  __m256i y_bias, y_coeff, uv_bias, b_r, g, c[4];
  Constants(const Nv12RgbWords& w, const int16_t coefficients[4])
      : y_bias(_mm256_set1_epi16(static_cast<int16_t>(4 - w.y_offset))),
        y_coeff(_mm256_set1_epi16(w.y_coeff)),
        uv_bias(_mm256_set1_epi16(-1020)),
        b_r(_mm256_set1_epi32(word_pair(w.u2b, w.v2r))),
        g(_mm256_set1_epi32(word_pair(w.u2g, w.v2g))),
        c{_mm256_set1_epi16(coefficients[0]), _mm256_set1_epi16(coefficients[1]),
          _mm256_set1_epi16(coefficients[2]), _mm256_set1_epi16(coefficients[3])} {}
};

struct Channels {
  __m256i b, g, r;  // 32 bytes each: pixels 0-7, 16-23 | 8-15, 24-31
};

// 16 U, V pairs (32 bytes of each chroma row from `at`) through the filter.
inline __m256i chroma(const uint8_t* const uv[4], int at, const Constants& k) {
  __m256i sum = k.uv_bias;
  for (int j = 0; j < 4; ++j) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv[j] + at));
    const __m256i samples = _mm256_slli_epi16(_mm256_cvtepu8_epi16(bytes), 7);
    sum = _mm256_add_epi16(sum, _mm256_mulhi_epi16(samples, k.c[j]));
  }
  return sum;
}

// 16 pixels: their luma words and their 8 filtered U, V pairs.
inline void pixels16(__m256i y, __m256i uv, const Constants& k, __m256i& b, __m256i& g,
                     __m256i& r) {
  const __m256i luma =
      _mm256_mulhi_epi16(_mm256_add_epi16(_mm256_slli_epi16(y, 3), k.y_bias), k.y_coeff);
  const __m256i br = _mm256_mulhi_epi16(uv, k.b_r);
  const __m256i gg = _mm256_mulhi_epi16(uv, k.g);
  const __m256i g_sum = _mm256_add_epi16(gg, _mm256_srli_epi32(gg, 16));
  // Each pair's term on both of its pixels.
  b = _mm256_add_epi16(luma, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(br, 0xA0), 0xA0));
  r = _mm256_add_epi16(luma, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(br, 0xF5), 0xF5));
  g = _mm256_add_epi16(luma, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(g_sum, 0xA0), 0xA0));
}

inline Channels step32(const uint8_t* y, const uint8_t* const uv[4], int x, const Constants& k) {
  const __m256i uv0 = chroma(uv, x, k);
  const __m256i uv1 = chroma(uv, x + 16, k);
  const __m256i y0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)));
  const __m256i y1 =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x + 16)));
  __m256i b0, g0, r0, b1, g1, r1;
  pixels16(y0, uv0, k, b0, g0, r0);
  pixels16(y1, uv1, k, b1, g1, r1);
  return {_mm256_packus_epi16(b0, b1), _mm256_packus_epi16(g0, g1), _mm256_packus_epi16(r0, r1)};
}

// 32 B, G, R, A pixels in order, 8 to a vector.
struct Bgra32 {
  __m256i p0, p1, p2, p3;
};

inline Bgra32 interleave(const Channels& c) {
  const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i bg_lo = _mm256_unpacklo_epi8(c.b, c.g);  // 0-7 | 8-15
  const __m256i bg_hi = _mm256_unpackhi_epi8(c.b, c.g);  // 16-23 | 24-31
  const __m256i ra_lo = _mm256_unpacklo_epi8(c.r, alpha);
  const __m256i ra_hi = _mm256_unpackhi_epi8(c.r, alpha);
  const __m256i q0 = _mm256_unpacklo_epi16(bg_lo, ra_lo);  // 0-3 | 8-11
  const __m256i q1 = _mm256_unpackhi_epi16(bg_lo, ra_lo);  // 4-7 | 12-15
  const __m256i q2 = _mm256_unpacklo_epi16(bg_hi, ra_hi);  // 16-19 | 24-27
  const __m256i q3 = _mm256_unpackhi_epi16(bg_hi, ra_hi);  // 20-23 | 28-31
  return {_mm256_permute2x128_si256(q0, q1, 0x20), _mm256_permute2x128_si256(q0, q1, 0x31),
          _mm256_permute2x128_si256(q2, q3, 0x20), _mm256_permute2x128_si256(q2, q3, 0x31)};
}

inline void store32(uint8_t* dst, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
}

// Four pixels of each lane to 12 bytes: the first lane's store also writes
// 4 bytes the second covers; the second writes 4 more (which the next store
// covers) unless it is the row's last.
template <bool kLast>
inline void store_bgr24x8(uint8_t* dst, __m256i bgra) {
  const __m256i drop_alpha =
      _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                       9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i packed = _mm256_shuffle_epi8(bgra, drop_alpha);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
  const __m128i high = _mm256_extracti128_si256(packed, 1);
  if (kLast) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 12), high);
    const int last4 = _mm_cvtsi128_si32(_mm_srli_si128(high, 8));
    std::memcpy(dst + 20, &last4, 4);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), high);
  }
}

}  // namespace

void nv12_to_bgra_row_avx2(const uint8_t* y, const uint8_t* const uv[4],
                           const int16_t coefficients[4], const Nv12RgbWords& words, uint8_t* dst,
                           int width) {
  const Constants k(words, coefficients);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const Bgra32 px = interleave(step32(y, uv, x, k));
    uint8_t* out = dst + 4 * x;
    store32(out, px.p0);
    store32(out + 32, px.p1);
    store32(out + 64, px.p2);
    store32(out + 96, px.p3);
  }
  if (x < width) {
    const uint8_t* const rest[4] = {uv[0] + x, uv[1] + x, uv[2] + x, uv[3] + x};
    nv12_to_bgra_row(y + x, rest, coefficients, words, dst + 4 * x, width - x);
  }
}

void nv12_to_bgr24_row_avx2(const uint8_t* y, const uint8_t* const uv[4],
                            const int16_t coefficients[4], const Nv12RgbWords& words, uint8_t* dst,
                            int width) {
  const Constants k(words, coefficients);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const Bgra32 px = interleave(step32(y, uv, x, k));
    uint8_t* out = dst + 3 * x;
    store_bgr24x8<false>(out, px.p0);
    store_bgr24x8<false>(out + 24, px.p1);
    store_bgr24x8<false>(out + 48, px.p2);
    // Past the step's 32 pixels only where 2 more follow.
    if (x + 34 <= width) {
      store_bgr24x8<false>(out + 72, px.p3);
    } else {
      store_bgr24x8<true>(out + 72, px.p3);
    }
  }
  if (x < width) {
    const uint8_t* const rest[4] = {uv[0] + x, uv[1] + x, uv[2] + x, uv[3] + x};
    nv12_to_bgr24_row(y + x, rest, coefficients, words, dst + 3 * x, width - x);
  }
}

}  // namespace qc
