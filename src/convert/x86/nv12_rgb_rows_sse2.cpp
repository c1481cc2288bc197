// The rows of nv12_rgb_rows.h with SSE2, 16 pixels a step: the same 16-bit
// words, products and wrapping sums as the C rows (and swscale's MMX code).
#include <emmintrin.h>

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
  __m128i y_bias, y_coeff, uv_bias, b_r, g, c[4];
  Constants(const Nv12RgbWords& w, const int16_t coefficients[4])
      : y_bias(_mm_set1_epi16(static_cast<int16_t>(4 - w.y_offset))),
        y_coeff(_mm_set1_epi16(w.y_coeff)),
        uv_bias(_mm_set1_epi16(-1020)),
        b_r(_mm_set1_epi32(word_pair(w.u2b, w.v2r))),
        g(_mm_set1_epi32(word_pair(w.u2g, w.v2g))),
        c{_mm_set1_epi16(coefficients[0]), _mm_set1_epi16(coefficients[1]),
          _mm_set1_epi16(coefficients[2]), _mm_set1_epi16(coefficients[3])} {}
};

// 16 pixels' B, G, R and A bytes, 4 pixels to a vector.
struct Bgra16 {
  __m128i p0, p1, p2, p3;
};

// 4 pixels: their luma words and their 4 filtered U, V pairs (8 pixels).
inline void pixels8(__m128i y, __m128i uv, const Constants& k, __m128i& b, __m128i& g, __m128i& r) {
  const __m128i luma = _mm_mulhi_epi16(_mm_add_epi16(_mm_slli_epi16(y, 3), k.y_bias), k.y_coeff);
  const __m128i br = _mm_mulhi_epi16(uv, k.b_r);
  const __m128i gg = _mm_mulhi_epi16(uv, k.g);
  const __m128i g_sum = _mm_add_epi16(gg, _mm_srli_epi32(gg, 16));
  // Each pair's term on both of its pixels.
  b = _mm_add_epi16(luma, _mm_shufflehi_epi16(_mm_shufflelo_epi16(br, 0xA0), 0xA0));
  r = _mm_add_epi16(luma, _mm_shufflehi_epi16(_mm_shufflelo_epi16(br, 0xF5), 0xF5));
  g = _mm_add_epi16(luma, _mm_shufflehi_epi16(_mm_shufflelo_epi16(g_sum, 0xA0), 0xA0));
}

inline Bgra16 step16(const uint8_t* y, const uint8_t* const uv[4], int x, const Constants& k) {
  const __m128i zero = _mm_setzero_si128();
  __m128i uv0 = k.uv_bias, uv1 = k.uv_bias;
  for (int j = 0; j < 4; ++j) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv[j] + x));
    uv0 = _mm_add_epi16(uv0,
                        _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(bytes, zero), 7), k.c[j]));
    uv1 = _mm_add_epi16(uv1,
                        _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(bytes, zero), 7), k.c[j]));
  }
  const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
  __m128i b0, g0, r0, b1, g1, r1;
  pixels8(_mm_unpacklo_epi8(luma, zero), uv0, k, b0, g0, r0);
  pixels8(_mm_unpackhi_epi8(luma, zero), uv1, k, b1, g1, r1);
  const __m128i b = _mm_packus_epi16(b0, b1);
  const __m128i g = _mm_packus_epi16(g0, g1);
  const __m128i r = _mm_packus_epi16(r0, r1);
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i bg_lo = _mm_unpacklo_epi8(b, g);
  const __m128i bg_hi = _mm_unpackhi_epi8(b, g);
  const __m128i ra_lo = _mm_unpacklo_epi8(r, alpha);
  const __m128i ra_hi = _mm_unpackhi_epi8(r, alpha);
  return {_mm_unpacklo_epi16(bg_lo, ra_lo), _mm_unpackhi_epi16(bg_lo, ra_lo),
          _mm_unpacklo_epi16(bg_hi, ra_hi), _mm_unpackhi_epi16(bg_hi, ra_hi)};
}

inline void store16(uint8_t* dst, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}

// Four B, G, R, A pixels to 12 bytes (and 4 zero bytes the next store
// covers unless it is the row's last), without byte shuffles: within each
// 64-bit half the second pixel moves down one byte, then the upper half
// moves down two.
template <bool kLast>
inline void store_bgr24x4(uint8_t* dst, __m128i bgra) {
  const __m128i low_pixel = _mm_set1_epi64x(0x0000000000FFFFFF);
  const __m128i high_pixel = _mm_set1_epi64x(0x00FFFFFF00000000);
  const __m128i halves = _mm_or_si128(_mm_and_si128(bgra, low_pixel),
                                      _mm_srli_epi64(_mm_and_si128(bgra, high_pixel), 8));
  const __m128i low_half = _mm_set_epi64x(0, -1);
  const __m128i packed = _mm_or_si128(_mm_and_si128(halves, low_half),
                                      _mm_srli_si128(_mm_andnot_si128(low_half, halves), 2));
  if (kLast) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
    const int last4 = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(dst + 8, &last4, 4);
  } else {
    store16(dst, packed);
  }
}

}  // namespace

void nv12_to_bgra_row_sse2(const uint8_t* y, const uint8_t* const uv[4],
                           const int16_t coefficients[4], const Nv12RgbWords& words, uint8_t* dst,
                           int width) {
  const Constants k(words, coefficients);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const Bgra16 px = step16(y, uv, x, k);
    uint8_t* out = dst + 4 * x;
    store16(out, px.p0);
    store16(out + 16, px.p1);
    store16(out + 32, px.p2);
    store16(out + 48, px.p3);
  }
  if (x < width) {
    const uint8_t* const rest[4] = {uv[0] + x, uv[1] + x, uv[2] + x, uv[3] + x};
    nv12_to_bgra_row(y + x, rest, coefficients, words, dst + 4 * x, width - x);
  }
}

void nv12_to_bgr24_row_sse2(const uint8_t* y, const uint8_t* const uv[4],
                            const int16_t coefficients[4], const Nv12RgbWords& words, uint8_t* dst,
                            int width) {
  const Constants k(words, coefficients);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const Bgra16 px = step16(y, uv, x, k);
    uint8_t* out = dst + 3 * x;
    store_bgr24x4<false>(out, px.p0);
    store_bgr24x4<false>(out + 12, px.p1);
    store_bgr24x4<false>(out + 24, px.p2);
    // Past the step's 16 pixels only where 2 more follow.
    if (x + 18 <= width) {
      store_bgr24x4<false>(out + 36, px.p3);
    } else {
      store_bgr24x4<true>(out + 36, px.p3);
    }
  }
  if (x < width) {
    const uint8_t* const rest[4] = {uv[0] + x, uv[1] + x, uv[2] + x, uv[3] + x};
    nv12_to_bgr24_row(y + x, rest, coefficients, words, dst + 3 * x, width - x);
  }
}

}  // namespace qc
