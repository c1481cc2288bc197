// The rows of bgra_i420_rows.h with SSE2, 16 pixels (or 16 chroma pairs) a
// step, in the integer steps of the C kernels (and of swscale's own SIMD):
// 32-bit dot products by pmaddwd for the reader, 16-bit high products by
// pmulhw for the vertical filter.
//
// The reader splits each pixel's words into (B, R) and (G, A): pmaddwd then
// gives whole dot products per pixel without horizontal adds. A pair's sums
// come from adding each pixel's words to its neighbour's (a 64-bit shift),
// which leaves them in the low half of every 64-bit lane; the chroma
// coefficients are zero in the high half.
#include <emmintrin.h>

#include "convert/bgra_i420_rows.h"
#include "convert/x86/rows_x86.h"

namespace qc {

namespace {

struct ReaderConstants {
  __m128i low_bytes = _mm_set1_epi16(0x00FF);
  __m128i y_br = _mm_setr_epi16(kBgraToY[0], kBgraToY[2], kBgraToY[0], kBgraToY[2], kBgraToY[0],
                                kBgraToY[2], kBgraToY[0], kBgraToY[2]);
  __m128i y_ga = _mm_setr_epi16(kBgraToY[1], 0, kBgraToY[1], 0, kBgraToY[1], 0, kBgraToY[1], 0);
  __m128i y_rounding = _mm_set1_epi32(kLumaRounding);
  __m128i u_br = _mm_setr_epi16(kBgraToU[0], kBgraToU[2], 0, 0, kBgraToU[0], kBgraToU[2], 0, 0);
  __m128i u_ga = _mm_setr_epi16(kBgraToU[1], 0, 0, 0, kBgraToU[1], 0, 0, 0);
  __m128i v_br = _mm_setr_epi16(kBgraToV[0], kBgraToV[2], 0, 0, kBgraToV[0], kBgraToV[2], 0, 0);
  __m128i v_ga = _mm_setr_epi16(kBgraToV[1], 0, 0, 0, kBgraToV[1], 0, 0, 0);
  __m128i uv_rounding = _mm_set1_epi32(kChromaRounding);
};

// Four pixels: their luma as 32-bit values, and their two pairs' 15-bit
// chroma as U0, V0, U1, V1 (32-bit).
inline void read4(const uint8_t* src, const ReaderConstants& k, __m128i& y, __m128i& uv) {
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i br = _mm_and_si128(p, k.low_bytes);
  const __m128i ga = _mm_srli_epi16(p, 8);
  y = _mm_srli_epi32(
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(br, k.y_br), _mm_madd_epi16(ga, k.y_ga)),
                    k.y_rounding),
      15);
  const __m128i br_pairs = _mm_add_epi16(br, _mm_srli_epi64(br, 32));
  const __m128i ga_pairs = _mm_add_epi16(ga, _mm_srli_epi64(ga, 32));
  const __m128i u =
      _mm_add_epi32(_mm_madd_epi16(br_pairs, k.u_br), _mm_madd_epi16(ga_pairs, k.u_ga));
  const __m128i v =
      _mm_add_epi32(_mm_madd_epi16(br_pairs, k.v_br), _mm_madd_epi16(ga_pairs, k.v_ga));
  const __m128i sums = _mm_or_si128(u, _mm_slli_epi64(v, 32));
  uv = _mm_slli_epi32(_mm_srai_epi32(_mm_add_epi32(sums, k.uv_rounding), 10), 1);
}

}  // namespace

void bgra_to_y_uv15_row_sse2(const uint8_t* src, uint8_t* dst_y, int16_t* uv15, int width) {
  const ReaderConstants k;
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i y[4], uv[4];
    for (int i = 0; i < 4; ++i) read4(src + 4 * (x + 4 * i), k, y[i], uv[i]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst_y + x),
                     _mm_packus_epi16(_mm_packs_epi32(y[0], y[1]), _mm_packs_epi32(y[2], y[3])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(uv15 + x), _mm_packs_epi32(uv[0], uv[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(uv15 + x + 8), _mm_packs_epi32(uv[2], uv[3]));
  }
  if (x < width) bgra_to_y_uv15_row(src + 4 * x, dst_y + x, uv15 + x, width - x);
}

void uv15_to_chroma_row_sse2(const int16_t* const rows[4], const int16_t coefficients[4],
                             int16_t rounding, uint8_t* dst_u, uint8_t* dst_v, int count) {
  __m128i c[4];
  for (int j = 0; j < 4; ++j) c[j] = _mm_set1_epi16(coefficients[j]);
  const __m128i start = _mm_set1_epi16(rounding);
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  int i = 0;  // samples, two per pair
  for (; i + 32 <= 2 * count; i += 32) {
    __m128i acc[4];
    for (int a = 0; a < 4; ++a) {
      __m128i sum = start;
      for (int j = 0; j < 4; ++j) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j] + i + 8 * a));
        sum = _mm_add_epi16(sum, _mm_mulhi_epi16(c[j], s));
      }
      acc[a] = _mm_srai_epi16(sum, 3);
    }
    // U, V, U, V, ... bytes, then U and V apart.
    const __m128i b0 = _mm_packus_epi16(acc[0], acc[1]);
    const __m128i b1 = _mm_packus_epi16(acc[2], acc[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst_u + i / 2),
                     _mm_packus_epi16(_mm_and_si128(b0, low_bytes), _mm_and_si128(b1, low_bytes)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst_v + i / 2),
                     _mm_packus_epi16(_mm_srli_epi16(b0, 8), _mm_srli_epi16(b1, 8)));
  }
  if (i < 2 * count) {
    const int16_t* const rest[4] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
    uv15_to_chroma_row(rest, coefficients, rounding, dst_u + i / 2, dst_v + i / 2, count - i / 2);
  }
}

}  // namespace qc
