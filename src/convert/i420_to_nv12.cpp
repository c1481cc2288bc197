#include "convert/i420_to_nv12.h"

#include <cstddef>
#include <cstring>

#include "convert/convert_dsp.h"

namespace qc {

void interleave_uv_c(const uint8_t* u, const uint8_t* v, uint8_t* uv, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    uv[2 * k] = u[k];
    uv[2 * k + 1] = v[k];
  }
}

void i420_to_nv12(const uint8_t* src, uint8_t* dst_y, uint8_t* dst_uv, int width, int height) {
  if (!src || !dst_y || !dst_uv || width <= 0 || height <= 0 || (width | height) & 1) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::memcpy(dst_y, src, n);
  convert_dsp().interleave_uv(src + n, src + (n * 5) / 4, dst_uv, n / 4);
}

}  // namespace qc
