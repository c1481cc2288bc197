// The scaler-based converter behind RGBA32toI420Converter*: B, G, R, A source
// pixels (despite the export's name; the screen capture's layout) to I420,
// resizing bilinearly. Its sizes and formats are fixed at opening.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/pixel_layouts.h"
#include "frame/av_owned.h"

namespace qc {

struct Rgba32ToI420Converter {
  using SourceLayout = Bgra32;
  int source_width = 0;
  int source_height = 0;
  int destination_width = 0;
  int destination_height = 0;
  ScalerPtr scaler;
};

// Null when the scaler refuses the sizes, when the destination width or
// height is odd (I420 has no layout for odd sizes; odd source sizes are
// fine), or when memory runs out.
std::unique_ptr<Rgba32ToI420Converter> open_rgba32_to_i420_converter(int source_width,
                                                                     int source_height,
                                                                     int destination_width,
                                                                     int destination_height);

// Scales source_width * source_height B, G, R, A pixels (stride
// source_width * 4; A ignored) into a tightly packed I420 picture of
// destination_width * destination_height * 3 / 2 bytes. Null pointers write
// nothing.
void convert_bgra32_to_i420(const Rgba32ToI420Converter& converter, const uint8_t* src_bgra32,
                            uint8_t* dst_i420);

// Frees the scaler, then the record. Null does nothing.
void close_rgba32_to_i420_converter(Rgba32ToI420Converter* converter) noexcept;

}  // namespace qc
