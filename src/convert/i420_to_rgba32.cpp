#include "convert/i420_to_rgba32.h"

#include <cstddef>

#include "convert/convert_dsp.h"
#include "convert/pixel_layouts.h"
#include "convert/yuv_to_rgb_tables.h"

namespace qc {

namespace {

// Larger outputs are streamed past the cache (from 2160p RGBA on). Below
// this they still fit the shared cache, and streaming them was measured
// slower: the next reader finds them in memory instead.
constexpr size_t kStreamingOutputBytes = size_t{16} << 20;

}  // namespace

void i420_to_rgba32_row(const uint8_t* src_y, const uint8_t* src_u, const uint8_t* src_v,
                        uint8_t* dst, int width) {
  for (int c = 0; c < width; c += 2, dst += 8) {
    const uint8_t u = src_u[c / 2];
    const uint8_t v = src_v[c / 2];
    const Rgb left = yuv_to_rgb(src_y[c], u, v);
    const Rgb right = yuv_to_rgb(src_y[c + 1], u, v);
    store_pixel<Rgba32>(dst, left.r, left.g, left.b);
    store_pixel<Rgba32>(dst + 4, right.r, right.g, right.b);
  }
}

void i420_to_rgba32_rows_c(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                           uint8_t* dst0, uint8_t* dst1, int width) {
  i420_to_rgba32_row(y0, u, v, dst0, width);
  i420_to_rgba32_row(y1, u, v, dst1, width);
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
  // Two luma rows share each chroma row, so the kernels take them together.
  const ConvertDsp dsp = convert_dsp();
  const I420ToRgba32RowsFn rows = w * h * 4 > kStreamingOutputBytes
                                      ? dsp.i420_to_rgba32_rows_streaming
                                      : dsp.i420_to_rgba32_rows;
  for (size_t r = 0; r < h; r += 2) {
    rows(y_plane + r * w, y_plane + (r + 1) * w, u_plane + (r / 2) * chroma_width,
         v_plane + (r / 2) * chroma_width, dst + r * w * 4, dst + (r + 1) * w * 4, width);
  }
}

}  // namespace qc
