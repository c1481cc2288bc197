#include "convert/i420_to_rgba32.h"

#include <cstddef>

#include "convert/convert_dsp.h"
#include "convert/yuv_to_rgb_tables.h"

namespace qc {

void i420_to_rgba32_rows_c(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                           uint8_t* dst0, uint8_t* dst1, int width) {
  for (int c = 0; c < width; ++c) {
    const uint8_t cu = u[c / 2];
    const uint8_t cv = v[c / 2];
    const Rgb top = yuv_to_rgb(y0[c], cu, cv);
    const Rgb bottom = yuv_to_rgb(y1[c], cu, cv);
    uint8_t* a = dst0 + 4 * c;
    uint8_t* b = dst1 + 4 * c;
    a[0] = top.r;
    a[1] = top.g;
    a[2] = top.b;
    a[3] = 255;
    b[0] = bottom.r;
    b[1] = bottom.g;
    b[2] = bottom.b;
    b[3] = 255;
  }
}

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
  const I420ToRgba32RowsFn rows = convert_dsp().i420_to_rgba32_rows;
  for (size_t r = 0; r < h; r += 2) {
    rows(y_plane + r * w, y_plane + (r + 1) * w, u_plane + (r / 2) * chroma_width,
         v_plane + (r / 2) * chroma_width, dst + r * w * 4, dst + (r + 1) * w * 4, width);
  }
}

}  // namespace qc
