// R-first RGB to I420 rows with SSE2, 16 pixels a step; exactly the integer
// rule of rgb_to_i420_rows.h. Without byte multiplies the bytes are widened
// to words and multiplied in pairs into 32-bit sums. RGB24 pixels are first
// spread to four bytes through a small buffer.
#include <emmintrin.h>

#include <cstring>

#include "convert/rgb_to_i420_rows.h"
#include "convert/x86/rows_x86.h"

namespace qc {

namespace {

inline __m128i load4(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Per 4-byte pixel of x (4 pixels): c0 * R + c1 * G + c2 * B as 32 bits.
inline __m128i weigh(__m128i x, __m128i coefficients) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), coefficients);
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), coefficients);
  // Each pixel left two partial sums (R and G, then B); add them.
  const __m128 a = _mm_castsi128_ps(lo), b = _mm_castsi128_ps(hi);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// 16 four-byte pixels to 16 luma bytes.
inline __m128i luma16(const uint8_t* p) {
  const __m128i coefficients = _mm_setr_epi16(66, 129, 25, 0, 66, 129, 25, 0);
  const __m128i offset = _mm_set1_epi32(128 + 16 * 256);
  __m128i y[4];
  for (int i = 0; i < 4; ++i) {
    y[i] = _mm_srli_epi32(_mm_add_epi32(weigh(load4(p + 16 * i), coefficients), offset), 8);
  }
  return _mm_packus_epi16(_mm_packs_epi32(y[0], y[1]), _mm_packs_epi32(y[2], y[3]));
}

// The right pixels of 8 pairs (16 four-byte pixels) to 8 U and 8 V bytes.
inline void chroma8(const uint8_t* p, uint8_t* dst_u, uint8_t* dst_v) {
  const __m128i u_coefficients = _mm_setr_epi16(-38, -74, 112, 0, -38, -74, 112, 0);
  const __m128i v_coefficients = _mm_setr_epi16(112, -94, -18, 0, 112, -94, -18, 0);
  const __m128i offset = _mm_set1_epi32(128 + 128 * 256);
  __m128i right[2];
  for (int i = 0; i < 2; ++i) {
    const __m128 lo = _mm_castsi128_ps(load4(p + 32 * i));
    const __m128 hi = _mm_castsi128_ps(load4(p + 32 * i + 16));
    right[i] = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  const auto scaled = [&](__m128i x, __m128i c) {
    return _mm_srai_epi32(_mm_add_epi32(weigh(x, c), offset), 8);
  };
  const __m128i top = _mm_set1_epi8(static_cast<char>(239));
  const __m128i u =
      _mm_packs_epi32(scaled(right[0], u_coefficients), scaled(right[1], u_coefficients));
  const __m128i v =
      _mm_packs_epi32(scaled(right[0], v_coefficients), scaled(right[1], v_coefficients));
  const __m128i bytes = _mm_min_epu8(_mm_packus_epi16(u, v), top);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst_u), bytes);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst_v), _mm_srli_si128(bytes, 8));
}

// 16 RGB24 pixels spread to four bytes each.
inline void spread16(const uint8_t* src, uint8_t* out) {
  for (int i = 0; i < 16; ++i) {
    out[4 * i] = src[3 * i];
    out[4 * i + 1] = src[3 * i + 1];
    out[4 * i + 2] = src[3 * i + 2];
    out[4 * i + 3] = 0;
  }
}

template <bool kRgb24>
void y_row(const uint8_t* src, uint8_t* dst_y, int width) {
  alignas(16) uint8_t spread[64];
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = src + 4 * x;
    if constexpr (kRgb24) {
      spread16(src + 3 * x, spread);
      p = spread;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst_y + x), luma16(p));
  }
  if (x < width) {
    if constexpr (kRgb24) {
      rgb24_to_y_row(src + 3 * x, dst_y + x, width - x);
    } else {
      rgba32_to_y_row(src + 4 * x, dst_y + x, width - x);
    }
  }
}

template <bool kRgb24>
void uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  alignas(16) uint8_t spread[64];
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = src + 4 * x;
    if constexpr (kRgb24) {
      spread16(src + 3 * x, spread);
      p = spread;
    }
    chroma8(p, dst_u + x / 2, dst_v + x / 2);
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

void rgb24_to_y_row_sse2(const uint8_t* src, uint8_t* dst_y, int width) {
  y_row<true>(src, dst_y, width);
}
void rgba32_to_y_row_sse2(const uint8_t* src, uint8_t* dst_y, int width) {
  y_row<false>(src, dst_y, width);
}
void rgb24_to_uv_row_sse2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  uv_row<true>(src, dst_u, dst_v, width);
}
void rgba32_to_uv_row_sse2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  uv_row<false>(src, dst_u, dst_v, width);
}

}  // namespace qc
