/*
 * Turns one row of packed RGB into luma or chroma bytes with integer arithmetic. Two row templates
 * take the channel offsets and the pixel size from a layout type, and the exported functions are
 * their RGB24 and RGBA32 instances, so both formats go through the same formulas.
 */
#include "convert/rgb_to_i420_rows.h"

#include "convert/pixel_layouts.h"

namespace qc {

namespace {

// Limits the int before narrowing it, so that an out-of-range value cannot wrap around in the
// byte.
inline uint8_t clamp_to(int value, int low, int high) {
  return static_cast<uint8_t>(value < low ? low : (value > high ? high : value));
}

inline uint8_t luma(int r, int g, int b) {
  return clamp_to(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, 16, 235);
}
// Pure blue reaches the upper limit: (112 * 255 + 128) >> 8 is 112, and 112 + 128 = 240 becomes
// 239.
inline uint8_t chroma_u(int r, int g, int b) {
  return clamp_to(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128, 16, 239);
}
inline uint8_t chroma_v(int r, int g, int b) {
  return clamp_to(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 16, 239);
}

template <typename Layout>
void y_row(const uint8_t* src, uint8_t* dst_y, int width) {
  for (int x = 0; x < width; ++x, src += Layout::kBytesPerPixel) {
    dst_y[x] = luma(src[Layout::kRed], src[Layout::kGreen], src[Layout::kBlue]);
  }
}

template <typename Layout>
void uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  constexpr int bpp = Layout::kBytesPerPixel;
  // Starts at pixel 1 and steps by two pixels: a width of 4 samples pixels 1 and 3.
  const uint8_t* right = src + bpp;
  for (int m = 0; m < width / 2; ++m, right += 2 * bpp) {
    const int r = right[Layout::kRed], g = right[Layout::kGreen], b = right[Layout::kBlue];
    dst_u[m] = chroma_u(r, g, b);
    dst_v[m] = chroma_v(r, g, b);
  }
}

}  // namespace

void rgb24_to_y_row(const uint8_t* src, uint8_t* dst_y, int width) {
  y_row<Rgb24>(src, dst_y, width);
}
void rgba32_to_y_row(const uint8_t* src, uint8_t* dst_y, int width) {
  y_row<Rgba32>(src, dst_y, width);
}
void rgb24_to_uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  uv_row<Rgb24>(src, dst_u, dst_v, width);
}
void rgba32_to_uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width) {
  uv_row<Rgba32>(src, dst_u, dst_v, width);
}

}  // namespace qc
