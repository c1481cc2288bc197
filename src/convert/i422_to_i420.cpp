/*
 * Copies the luma plane whole and then every second chroma row, without averaging neighbours.
 */
#include "convert/i422_to_i420.h"

#include <cstddef>
#include <cstring>

namespace qc {

void i422_to_i420(const uint8_t* src_y, const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                  int width, int height) {
  if (!src_y || !src_u || !src_v || !dst || width <= 0 || height <= 0 || (width | height) & 1) {
    return;
  }
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t cw = w / 2;
  std::memcpy(dst, src_y, w * h);
  uint8_t* dst_u = dst + w * h;
  uint8_t* dst_v = dst + (w * h * 5) / 4;
  for (size_t row = 0; row < h; row += 2) {
    // The source advances two rows for each one written: with cw = 2, row 2 is read at offset 4
    // and stored at offset 2.
    std::memcpy(dst_u + (row / 2) * cw, src_u + row * cw, cw);
    std::memcpy(dst_v + (row / 2) * cw, src_v + row * cw, cw);
  }
}

}  // namespace qc
