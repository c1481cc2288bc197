// The scaler-based converter behind RGBA32toI420Converter*: B, G, R, A source
// pixels (despite the export's name; the screen capture's layout) to I420,
// resizing bilinearly. Its sizes and formats are fixed at opening.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "convert/packed_source_scaler.h"
#include "convert/pixel_layouts.h"
#include "frame/av_owned.h"

namespace qc {

struct Rgba32ToI420Converter {
  using SourceLayout = Bgra32;
  int source_width = 0;
  int source_height = 0;
  int destination_width = 0;
  int destination_height = 0;

  // CAVEAT: the scaler's row readers may read up to a few dozen bytes past
  // the last source pixel, and its row writers may write past the rows of
  // narrow destinations. The caller's buffers are exactly as large as the
  // layouts say, so the last source rows are fed from a padded copy (see
  // packed_source_scaler.h) and narrow destinations are written to padded
  // planes and copied out. Both buffers are made at opening, so a conversion
  // never allocates.
  PackedSourceScaler scaler;
  std::vector<uint8_t> padded_planes;  // empty unless the destination is narrow
  int padded_stride = 0;               // bytes per row of each padded plane
};

// Null when a size is not positive or is odd (I420 has no layout for odd
// sizes, and an odd source width would make the scaler sample one pixel past
// every row), when the scaler refuses the sizes, or when memory runs out.
std::unique_ptr<Rgba32ToI420Converter> open_rgba32_to_i420_converter(int source_width,
                                                                     int source_height,
                                                                     int destination_width,
                                                                     int destination_height);

// Scales source_width * source_height B, G, R, A pixels (stride
// source_width * 4; A ignored) into a tightly packed I420 picture of
// destination_width * destination_height * 3 / 2 bytes, reading and writing
// nothing outside those bytes. Null pointers write nothing.
void convert_bgra32_to_i420(Rgba32ToI420Converter& converter, const uint8_t* src_bgra32,
                            uint8_t* dst_i420);

// Frees the scaler (or the exact kernel), then the record. Null does nothing.
void close_rgba32_to_i420_converter(Rgba32ToI420Converter* converter) noexcept;

}  // namespace qc
