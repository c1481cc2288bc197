// R-first RGB to I420 rows with AVX2, 32 pixels a step; exactly the integer
// rule of rgb_to_i420_rows.h.
//
// Luma: 66 R + 129 G + 25 B does not fit vpmaddubsw's signed byte
// coefficients, so the pixels are made signed instead (each byte minus 128)
// and the coefficients are the unsigned operand; the products then stay
// within 16 bits and the removed 220 * 128 comes back with the rounding:
//   Y = (66 R' + 129 G' + 25 B' + 28160 + 128 + 16 * 256) >> 8.
// The sum lies in 4224..60324, so Y is always within 16..235 and the clamp
// never acts.
// Chroma: the coefficients fit signed bytes and the pixels stay unsigned;
// the sums lie within +-28560, so
//   U, V = min((sum + 128 + 128 * 256) >> 8, 239),
// the lower clamp of 16 never acting either.
#include <immintrin.h>

#include "convert/rgb_to_i420_rows.h"
#include "convert/x86/rows_x86.h"

namespace qc {

namespace {

// Bytes R, G, B, (A) of 8 pixels: pixels 0-3 in lane 0, 4-7 in lane 1.
inline __m256i load8_rgba(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 8 RGB24 pixels (24 bytes) as 4-byte pixels, the fourth byte zero: lane 0
// from bytes 0-15, lane 1 from bytes 8-23, so nothing past the 24 is read.
inline __m256i load8_rgb24(const uint8_t* p) {
  const __m256i windows = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_shuffle_epi8(windows, spread);
}

// The odd pixels 1, 3, 5, 7 of 8 RGB24 pixels, 4 bytes each, in the low
// halves of the lanes (lane 0: pixels 1 and 3, lane 1: 5 and 7).
inline __m256i load8_rgb24_odd(const uint8_t* p) {
  const __m256i windows = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
  const __m256i pick =
      _mm256_setr_epi8(3, 4, 5, -1, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, 8, 9, -1, 13,
                       14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  return _mm256_shuffle_epi8(windows, pick);
}

template <bool kRgb24>
inline __m256i load8(const uint8_t* src, int first_pixel) {
  return kRgb24 ? load8_rgb24(src + 3 * first_pixel) : load8_rgba(src + 4 * first_pixel);
}

template <bool kRgb24>
void y_row(const uint8_t* src, uint8_t* dst_y, int width) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i coefficients =
      _mm256_setr_epi8(66, static_cast<char>(129), 25, 0, 66, static_cast<char>(129), 25, 0, 66,
                       static_cast<char>(129), 25, 0, 66, static_cast<char>(129), 25, 0, 66,
                       static_cast<char>(129), 25, 0, 66, static_cast<char>(129), 25, 0, 66,
                       static_cast<char>(129), 25, 0, 66, static_cast<char>(129), 25, 0);
  const __m256i offset = _mm256_set1_epi16(static_cast<short>(28160 + 128 + 16 * 256));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] =
          _mm256_maddubs_epi16(coefficients, _mm256_sub_epi8(load8<kRgb24>(src, x + 8 * i), bias));
    }
    // Lane 0 of lo: pixels 0-3 and 8-11; lane 1: 4-7 and 12-15 (hi: +16).
    const __m256i lo =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(m[0], m[1]), offset), 8);
    const __m256i hi =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(m[2], m[3]), offset), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst_y + x),
                        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), order));
  }
  if (x < width) {
    if constexpr (kRgb24) {
      rgb24_to_y_row(src + 3 * x, dst_y + x, width - x);
    } else {
      rgba32_to_y_row(src + 4 * x, dst_y + x, width - x);
    }
  }
}

// The right pixel of each pair: 16 of them from 32 pixels, as two vectors
// whose lanes hold the chroma samples 0, 1, 4, 5 | 2, 3, 6, 7 and
// 8, 9, 12, 13 | 10, 11, 14, 15.
template <bool kRgb24>
inline void load_right_pixels(const uint8_t* src, int x, __m256i* a, __m256i* b) {
  if constexpr (kRgb24) {
    const uint8_t* p = src + 3 * x;
    *a = _mm256_unpacklo_epi64(load8_rgb24_odd(p), load8_rgb24_odd(p + 24));
    *b = _mm256_unpacklo_epi64(load8_rgb24_odd(p + 48), load8_rgb24_odd(p + 72));
  } else {
    const uint8_t* p = src + 4 * x;
    const auto odd = [](__m256i lo, __m256i hi) {
      return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi),
                                                   _MM_SHUFFLE(3, 1, 3, 1)));
    };
    *a = odd(load8_rgba(p), load8_rgba(p + 32));
    *b = odd(load8_rgba(p + 64), load8_rgba(p + 96));
  }
}

template <bool kRgb24>
void uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  const __m256i u_coefficients =
      _mm256_setr_epi8(-38, -74, 112, 0, -38, -74, 112, 0, -38, -74, 112, 0, -38, -74, 112, 0, -38,
                       -74, 112, 0, -38, -74, 112, 0, -38, -74, 112, 0, -38, -74, 112, 0);
  const __m256i v_coefficients =
      _mm256_setr_epi8(112, -94, -18, 0, 112, -94, -18, 0, 112, -94, -18, 0, 112, -94, -18, 0, 112,
                       -94, -18, 0, 112, -94, -18, 0, 112, -94, -18, 0, 112, -94, -18, 0);
  const __m256i offset = _mm256_set1_epi16(static_cast<short>(128 + 128 * 256));
  const __m256i top = _mm256_set1_epi8(static_cast<char>(239));
  // Dwords of U (0, 2 in lane 0; 4, 6 in lane 1) and V together, then each
  // one's bytes in sample order.
  const __m256i gather = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);
  const __m256i order = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15,  //
                                         0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i a, b;
    load_right_pixels<kRgb24>(src, x, &a, &b);
    // Per lane: four U sums, then four V sums.
    const __m256i sa = _mm256_hadd_epi16(_mm256_maddubs_epi16(a, u_coefficients),
                                         _mm256_maddubs_epi16(a, v_coefficients));
    const __m256i sb = _mm256_hadd_epi16(_mm256_maddubs_epi16(b, u_coefficients),
                                         _mm256_maddubs_epi16(b, v_coefficients));
    const __m256i bytes =
        _mm256_min_epu8(_mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(sa, offset), 8),
                                            _mm256_srli_epi16(_mm256_add_epi16(sb, offset), 8)),
                        top);
    const __m256i uv = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, gather), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst_u + x / 2), _mm256_castsi256_si128(uv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst_v + x / 2), _mm256_extracti128_si256(uv, 1));
  }
  if (x < width) {
    if constexpr (kRgb24) {
      rgb24_to_uv_row(src + 3 * x, dst_u + x / 2, dst_v + x / 2, width - x);
    } else {
      rgba32_to_uv_row(src + 4 * x, dst_u + x / 2, dst_v + x / 2, width - x);
    }
  }
}

}  // namespace

void rgb24_to_y_row_avx2(const uint8_t* src, uint8_t* dst_y, int width) {
  y_row<true>(src, dst_y, width);
}
void rgba32_to_y_row_avx2(const uint8_t* src, uint8_t* dst_y, int width) {
  y_row<false>(src, dst_y, width);
}
void rgb24_to_uv_row_avx2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  uv_row<true>(src, dst_u, dst_v, width);
}
void rgba32_to_uv_row_avx2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  uv_row<false>(src, dst_u, dst_v, width);
}

}  // namespace qc
