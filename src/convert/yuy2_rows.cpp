#include "convert/yuy2_rows.h"

#include <cstddef>

#include "convert/pixel_layouts.h"
#include "convert/yuv_to_rgb_tables.h"

namespace qc {

namespace {

template <typename Layout, bool kMirror>
void yuy2_to_rgb_row(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  constexpr int bpp = Layout::kBytesPerPixel;
  const int u_at = order == ChromaOrder::kUFirst ? 1 : 3;
  const int v_at = 4 - u_at;
  // Mirrored, the pair's left pixel lands at width - 1 - 2m and its right one
  // just before it, so the output walks backwards from the last pixel.
  uint8_t* out = kMirror ? dst + static_cast<ptrdiff_t>(width - 1) * bpp : dst;
  constexpr int step = kMirror ? -bpp : bpp;
  for (int x = 0; x < width; x += 2, src += 4) {
    const uint8_t u = src[u_at];
    const uint8_t v = src[v_at];
    const Rgb left = yuv_to_rgb(src[0], u, v);
    const Rgb right = yuv_to_rgb(src[2], u, v);
    store_pixel<Layout>(out, left.r, left.g, left.b);
    store_pixel<Layout>(out + step, right.r, right.g, right.b);
    out += 2 * step;
  }
}

}  // namespace

void yuy2_to_rgb24_row(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  yuy2_to_rgb_row<Rgb24, false>(src, dst, width, order);
}

void yuy2_to_rgba32_row(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  yuy2_to_rgb_row<Rgba32, false>(src, dst, width, order);
}

void yuy2_to_rgba32_row_mirrored(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order) {
  yuy2_to_rgb_row<Rgba32, true>(src, dst, width, order);
}

void yuy2_to_y_row(const uint8_t* src, uint8_t* dst_y, int width) {
  for (int x = 0; x < width; x += 2, src += 4) {
    dst_y[x] = src[0];
    dst_y[x + 1] = src[2];
  }
}

void yuy2_to_uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  for (int m = 0; m < width / 2; ++m, src += 4) {
    dst_u[m] = src[1];
    dst_v[m] = src[3];
  }
}

}  // namespace qc
