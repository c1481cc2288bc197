#include "convert/i420_to_nv12.h"

#include <cstddef>
#include <cstring>

namespace qc {

void i420_to_nv12(const uint8_t* src, uint8_t* dst_y, uint8_t* dst_uv, int width, int height) {
  if (!src || !dst_y || !dst_uv || width <= 0 || height <= 0 || (width | height) & 1) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::memcpy(dst_y, src, n);
  const uint8_t* u = src + n;
  const uint8_t* v = src + (n * 5) / 4;
  const size_t pairs = n / 4;
  for (size_t k = 0; k < pairs; ++k) {
    dst_uv[2 * k] = u[k];
    dst_uv[2 * k + 1] = v[k];
  }
}

}  // namespace qc
