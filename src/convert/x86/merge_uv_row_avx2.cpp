#include <immintrin.h>

#include "convert/i420_to_nv12.h"
#include "convert/x86/rows_x86.h"

namespace qc {

void merge_uv_row_avx2(const uint8_t* u, const uint8_t* v, uint8_t* uv, size_t count) {
  size_t k = 0;
  for (; k + 32 <= count; k += 32) {
    // Lane-crossing once on the way in so that the in-lane unpacks come out
    // in order.
    const __m256i a =
        _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + k)), 0xD8);
    const __m256i b =
        _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(uv + 2 * k), _mm256_unpacklo_epi8(a, b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(uv + 2 * k + 32), _mm256_unpackhi_epi8(a, b));
  }
  merge_uv_row_sse2(u + k, v + k, uv + 2 * k, count - k);
}

}  // namespace qc
