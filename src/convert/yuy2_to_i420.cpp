#include "convert/yuy2_to_i420.h"

#include <cstddef>

#include "convert/yuy2_rows.h"

namespace qc {

void yuy2_to_i420(const uint8_t* src, uint8_t* dst_i420, int width, int height) {
  if (!src || !dst_i420 || width <= 0 || height <= 0 || ((width | height) & 1)) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t src_stride = w * 2;
  const size_t chroma_width = w / 2;
  uint8_t* dst_y = dst_i420;
  uint8_t* dst_u = dst_i420 + w * h;
  uint8_t* dst_v = dst_u + (w * h) / 4;
  for (size_t k = 0; k < h / 2; ++k) {
    const uint8_t* even = src + 2 * k * src_stride;
    yuy2_to_y_row(even, dst_y + 2 * k * w, width);
    yuy2_to_y_row(even + src_stride, dst_y + (2 * k + 1) * w, width);
    yuy2_to_uv_row(even, dst_u + k * chroma_width, dst_v + k * chroma_width, width);
  }
}

}  // namespace qc
