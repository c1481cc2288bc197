// The rows of bgra_i420_rows.h with AVX2, 32 pixels (or 32 chroma pairs) a
// step; the arithmetic of bgra_i420_rows_sse2.cpp in both 128-bit lanes
// (lane 0 holds pixels 0-3 of each load, lane 1 pixels 4-7), put back in
// order by one permute per store.
#include <immintrin.h>

#include "convert/bgra_i420_rows.h"
#include "convert/x86/rows_x86.h"

namespace qc {

namespace {

// A 64-bit lane of the words first, second, 0, 0.
constexpr int64_t low_words(int first, int second) {
  // The uint16_t casts stop a negative word's sign bits from spreading into its neighbours:
  // low_words(-1, 2) is 0x2FFFF, with the upper 32 bits zero.
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint16_t>(second)) << 16 |
                              static_cast<uint16_t>(first));
}

struct ReaderConstants {
  __m256i low_bytes = _mm256_set1_epi16(0x00FF);
  // Joined without the uint16_t cast of low_words, so kBgraToY[0] must not be negative or its sign
  // bits would overwrite the R word.
  __m256i y_br = _mm256_set1_epi32((kBgraToY[2] << 16) | kBgraToY[0]);
  __m256i y_ga = _mm256_set1_epi32(kBgraToY[1]);
  __m256i y_rounding = _mm256_set1_epi32(kLumaRounding);
  __m256i u_br = _mm256_set1_epi64x(low_words(kBgraToU[0], kBgraToU[2]));
  __m256i u_ga = _mm256_set1_epi64x(static_cast<uint16_t>(kBgraToU[1]));
  __m256i v_br = _mm256_set1_epi64x(low_words(kBgraToV[0], kBgraToV[2]));
  __m256i v_ga = _mm256_set1_epi64x(static_cast<uint16_t>(kBgraToV[1]));
  __m256i uv_rounding = _mm256_set1_epi32(kChromaRounding);
};

// Eight pixels: their luma as 32-bit values, and their four pairs' 15-bit
// chroma as U, V (32-bit): lane 0 pairs 0-1, lane 1 pairs 2-3.
inline void read8(const uint8_t* src, const ReaderConstants& k, __m256i& y, __m256i& uv) {
  // Bytes are B, G, R, A, so the mask leaves the words B, R and the shift leaves G, A.
  const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m256i br = _mm256_and_si256(p, k.low_bytes);
  const __m256i ga = _mm256_srli_epi16(p, 8);
  y = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, k.y_br),
                                                          _mm256_madd_epi16(ga, k.y_ga)),
                                         k.y_rounding),
                        15);
  // Adds the odd pixel's words to the even pixel's in the low half of each 64-bit lane, at most
  // 510 a word. The high half keeps the odd pixel alone, which the zero coefficients there cancel.
  const __m256i br_pairs = _mm256_add_epi16(br, _mm256_srli_epi64(br, 32));
  const __m256i ga_pairs = _mm256_add_epi16(ga, _mm256_srli_epi64(ga, 32));
  const __m256i u =
      _mm256_add_epi32(_mm256_madd_epi16(br_pairs, k.u_br), _mm256_madd_epi16(ga_pairs, k.u_ga));
  const __m256i v =
      _mm256_add_epi32(_mm256_madd_epi16(br_pairs, k.v_br), _mm256_madd_epi16(ga_pairs, k.v_ga));
  // The high half of each u lane is zero, so V can be moved there and ORed in without disturbing
  // U.
  const __m256i sums = _mm256_or_si256(u, _mm256_slli_epi64(v, 32));
  // Shifting down by 10 and back up by 1 leaves bit 0 clear, unlike a single shift by 9: a rounded
  // sum of 5000 gives 8, not 9. The arithmetic shift keeps the sign.
  uv = _mm256_slli_epi32(_mm256_srai_epi32(_mm256_add_epi32(sums, k.uv_rounding), 10), 1);
}

}  // namespace

void bgra_to_y_uv15_row_avx2(const uint8_t* src, uint8_t* dst_y, int16_t* uv15, int width) {
  const ReaderConstants k;
  // The in-lane packs leave pixels 0-3, 8-11, 16-19, 24-27 in lane 0 and the rest in lane 1;
  // taking dwords alternately from the lanes restores the order.
  const __m256i luma_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i y[4], uv[4];
    for (int i = 0; i < 4; ++i) read8(src + 4 * (x + 8 * i), k, y[i], uv[i]);
    const __m256i luma =
        _mm256_packus_epi16(_mm256_packs_epi32(y[0], y[1]), _mm256_packs_epi32(y[2], y[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst_y + x),
                        _mm256_permutevar8x32_epi32(luma, luma_order));
    // Pairs 0-1, 4-5 | 2-3, 6-7 of each 16 pixels, as 64-bit lanes.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(uv15 + x),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(uv[0], uv[1]), 0xD8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(uv15 + x + 16),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(uv[2], uv[3]), 0xD8));
  }
  // x is a multiple of 32, so the remainder starts on a pair boundary in uv15 as well. A row
  // narrower than 32 pixels goes to the SSE2 version whole.
  if (x < width) bgra_to_y_uv15_row_sse2(src + 4 * x, dst_y + x, uv15 + x, width - x);
}

// Each output byte is the rounding plus four high products, shifted down by 3 and clamped to
// 0-255. With four coefficients of 1024, rounding 4 and samples of 16384, each product gives 256,
// and 1028 >> 3 is 128.
void uv15_to_chroma_row_avx2(const int16_t* const rows[4], const int16_t coefficients[4],
                             int16_t rounding, uint8_t* dst_u, uint8_t* dst_v, int count) {
  __m256i c[4];
  for (int j = 0; j < 4; ++j) c[j] = _mm256_set1_epi16(coefficients[j]);
  const __m256i start = _mm256_set1_epi16(rounding);
  const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
  int i = 0;  // samples, two per pair
  for (; i + 64 <= 2 * count; i += 64) {
    __m256i acc[4];
    for (int a = 0; a < 4; ++a) {
      __m256i sum = start;
      for (int j = 0; j < 4; ++j) {
        const __m256i s =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[j] + i + 16 * a));
        // Each product loses its low 16 bits before the addition, so summing full products first
        // could give different bytes.
        sum = _mm256_add_epi16(sum, _mm256_mulhi_epi16(c[j], s));
      }
      acc[a] = _mm256_srai_epi16(sum, 3);
    }
    // U, V, U, V, ... bytes in order, then U and V apart.
    const __m256i b0 = _mm256_permute4x64_epi64(_mm256_packus_epi16(acc[0], acc[1]), 0xD8);
    const __m256i b1 = _mm256_permute4x64_epi64(_mm256_packus_epi16(acc[2], acc[3]), 0xD8);
    // The words must be within 0-255 before this pack, which saturates signed words; hence the
    // mask for U and the shift for V.
    const __m256i u =
        _mm256_packus_epi16(_mm256_and_si256(b0, low_bytes), _mm256_and_si256(b1, low_bytes));
    const __m256i v = _mm256_packus_epi16(_mm256_srli_epi16(b0, 8), _mm256_srli_epi16(b1, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst_u + i / 2),
                        _mm256_permute4x64_epi64(u, 0xD8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst_v + i / 2),
                        _mm256_permute4x64_epi64(v, 0xD8));
  }
  if (i < 2 * count) {
    // With count 40, one step consumes 64 samples, so the rows resume at sample 64, the outputs at
    // byte 32, and 8 pairs remain.
    const int16_t* const rest[4] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
    uv15_to_chroma_row_sse2(rest, coefficients, rounding, dst_u + i / 2, dst_v + i / 2,
                            count - i / 2);
  }
}

}  // namespace qc
