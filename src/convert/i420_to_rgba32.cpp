#include "convert/i420_to_rgba32.h"

#include <cstddef>

#include "convert/yuv_to_rgb_tables.h"

namespace qc {

void i420_to_rgba32(const uint8_t* src, uint8_t* dst, int width, int height) {
  // Odd sizes have no defined I420 layout: the chroma planes would be read
  // past their (width/2)*(height/2) bytes, so nothing is written.
  if (!src || !dst || width <= 0 || height <= 0 || (width | height) & 1) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const uint8_t* y_plane = src;
  const uint8_t* u_plane = src + w * h;
  const uint8_t* v_plane = src + (w * h * 5) / 4;
  const size_t chroma_width = w / 2;
  for (size_t r = 0; r < h; ++r) {
    const uint8_t* y_row = y_plane + r * w;
    const uint8_t* u_row = u_plane + (r / 2) * chroma_width;
    const uint8_t* v_row = v_plane + (r / 2) * chroma_width;
    uint8_t* out = dst + r * w * 4;
    for (size_t c = 0; c < w; ++c) {
      const Rgb rgb = yuv_to_rgb(y_row[c], u_row[c / 2], v_row[c / 2]);
      out[0] = rgb.r;
      out[1] = rgb.g;
      out[2] = rgb.b;
      out[3] = 255;
      out += 4;
    }
  }
}

}  // namespace qc
