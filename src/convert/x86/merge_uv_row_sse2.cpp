/*
 * Interleaves a U row and a V row into U, V byte pairs, 16 of each per step, leaving the last
 * count % 16 pairs, possibly none, to merge_uv_row.
 */
#include <emmintrin.h>

#include "convert/i420_to_nv12.h"
#include "convert/x86/rows_x86.h"

namespace qc {

void merge_uv_row_sse2(const uint8_t* u, const uint8_t* v, uint8_t* uv, size_t count) {
  size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * k), _mm_unpacklo_epi8(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(uv + 2 * k + 16), _mm_unpackhi_epi8(a, b));
  }
  merge_uv_row(u + k, v + k, uv + 2 * k, count - k);
}

}  // namespace qc
