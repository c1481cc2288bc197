/*
 * Interleaves separate U and V samples into U, V pairs, either for planes with their own strides
 * or for a whole packed picture. Both routes use the merge kernel of the current dispatch table.
 */
#include "convert/i420_to_nv12.h"

#include <cstring>

#include "convert/convert_dsp.h"

namespace qc {

void merge_uv_row(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst_uv, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    dst_uv[2 * k] = src_u[k];
    dst_uv[2 * k + 1] = src_v[k];
  }
}

void merge_uv_plane(const uint8_t* u, ptrdiff_t u_stride, const uint8_t* v, ptrdiff_t v_stride,
                    uint8_t* uv, ptrdiff_t uv_stride, size_t count, size_t rows) {
  const auto merge_row = convert_dsp().merge_uv_row;
  for (size_t row = 0; row < rows; ++row) {
    // Offsets are computed in signed arithmetic, so a negative stride walks a plane upwards.
    merge_row(u + ptrdiff_t(row) * u_stride, v + ptrdiff_t(row) * v_stride,
              uv + ptrdiff_t(row) * uv_stride, count);
  }
}

void i420_to_nv12(const uint8_t* src, uint8_t* dst_y, uint8_t* dst_uv, int width, int height) {
  if (!src || !dst_y || !dst_uv || width <= 0 || height <= 0 || (width | height) & 1) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::memcpy(dst_y, src, n);
  // Both planes are tightly packed, so the chroma is one run of n / 4 pairs.
  convert_dsp().merge_uv_row(src + n, src + (n * 5) / 4, dst_uv, n / 4);
}

}  // namespace qc
