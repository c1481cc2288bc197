#include "convert/yuy2_to_rgb.h"

#include <cstddef>

#include "convert/convert_dsp.h"
#include "convert/yuy2_rows.h"
#include "convert/yuy2_to_i420.h"

namespace qc {

namespace {

bool valid_size(int width, int height) {
  return width > 0 && height > 0 && ((width | height) & 1) == 0;
}

using Yuy2Row = void (*)(const uint8_t*, uint8_t*, int, ChromaOrder);

void yuy2_plane(const uint8_t* src, uint8_t* dst, int width, int height, size_t dst_stride,
                bool swap_chroma, bool flip, Yuy2Row row) {
  const ChromaOrder order = swap_chroma ? ChromaOrder::kVFirst : ChromaOrder::kUFirst;
  const size_t src_stride = static_cast<size_t>(width) * 2;
  for (int i = 0; i < height; ++i) {
    const int source_row = flip ? height - 1 - i : i;
    row(src + static_cast<size_t>(source_row) * src_stride,
        dst + static_cast<size_t>(i) * dst_stride, width, order);
  }
}

}  // namespace

void yuy2_to_rgb24(const uint8_t* src, uint8_t* dst_rgb24, int width, int height, bool swap_chroma,
                   bool flip) {
  if (!src || !dst_rgb24 || !valid_size(width, height)) return;
  yuy2_plane(src, dst_rgb24, width, height, static_cast<size_t>(width) * 3, swap_chroma, flip,
             convert_dsp().yuy2_to_rgb24_row);
}

void yuy2_to_rgba32(const uint8_t* src, uint8_t* dst_rgba32, int width, int height,
                    Yuy2Flags flags) {
  if (!src || !dst_rgba32 || !valid_size(width, height)) return;
  yuy2_plane(
      src, dst_rgba32, width, height, static_cast<size_t>(width) * 4, flags.swap_chroma, flags.flip,
      flags.mirror ? convert_dsp().yuy2_to_rgba32_row_mirrored : convert_dsp().yuy2_to_rgba32_row);
}

void convert_yuy2_to_rgba32_and_i420(const uint8_t* src, uint8_t* dst_rgba32, uint8_t* dst_i420,
                                     int width, int height, Yuy2Flags flags) {
  if (dst_rgba32) yuy2_to_rgba32(src, dst_rgba32, width, height, flags);
  if (dst_i420) yuy2_to_i420(src, dst_i420, width, height);
}

}  // namespace qc
