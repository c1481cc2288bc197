/*
 * Converts packed RGB pictures to I420 at the same size, taking the source two rows at a time.
 * Both public functions fetch their row kernels from convert_dsp() and pass them, with the
 * matching pixel size, to one shared loop, which locates the planes and rows and leaves the pixel
 * arithmetic to the kernels.
 */
#include "convert/rgb_to_i420.h"

#include <cstddef>

#include "convert/convert_dsp.h"
#include "convert/pixel_layouts.h"
#include "convert/rgb_to_i420_rows.h"

namespace qc {

namespace {

using YRow = void (*)(const uint8_t*, uint8_t*, int);
using UvRow = void (*)(const uint8_t*, uint8_t*, uint8_t*, int);

void rgb_plane(const uint8_t* src, uint8_t* dst, int width, int height, int bytes_per_pixel,
               YRow y_row, UvRow uv_row) {
  // OR-ing the sizes leaves bit 0 set when either is odd, so one test covers both and the halvings
  // below are exact.
  if (!src || !dst || width <= 0 || height <= 0 || ((width | height) & 1)) return;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t src_stride = w * static_cast<size_t>(bytes_per_pixel);
  const size_t chroma_width = w / 2;
  uint8_t* dst_y = dst;
  // For 4x2 pixels Y takes bytes 0 to 7, U bytes 8 and 9, V bytes 10 and 11.
  uint8_t* dst_u = dst + w * h;
  uint8_t* dst_v = dst_u + (w * h) / 4;
  for (size_t k = 0; k < h / 2; ++k) {
    const uint8_t* top = src + 2 * k * src_stride;
    const uint8_t* bottom = top + src_stride;
    y_row(top, dst_y + 2 * k * w, width);
    y_row(bottom, dst_y + (2 * k + 1) * w, width);
    uv_row(bottom, dst_u + k * chroma_width, dst_v + k * chroma_width, width);
  }
}

}  // namespace

void rgb24_to_i420(const uint8_t* src_rgb24, uint8_t* dst_i420, int width, int height) {
  const ConvertDsp dsp = convert_dsp();
  rgb_plane(src_rgb24, dst_i420, width, height, Rgb24::kBytesPerPixel, dsp.rgb24_to_y_row,
            dsp.rgb24_to_uv_row);
}

void rgba32_to_i420(const uint8_t* src_rgba32, uint8_t* dst_i420, int width, int height) {
  const ConvertDsp dsp = convert_dsp();
  rgb_plane(src_rgba32, dst_i420, width, height, Rgba32::kBytesPerPixel, dsp.rgba32_to_y_row,
            dsp.rgba32_to_uv_row);
}

}  // namespace qc
