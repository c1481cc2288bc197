// R-first packed RGB to a tightly packed I420 picture (width * height * 3 / 2
// bytes) with the integer kernel of rgb_to_i420_rows.h, no scaling.
//
// Both write nothing for null pointers, a non-positive width or height, or an
// odd width or height (I420 has no layout for odd sizes).
#pragma once

#include <cstdint>

namespace qc {

// Source of width * height * 3 bytes in R, G, B order.
void rgb24_to_i420(const uint8_t* src_rgb24, uint8_t* dst_i420, int width, int height);
// Source of width * height * 4 bytes in R, G, B, A order; A is ignored.
void rgba32_to_i420(const uint8_t* src_rgba32, uint8_t* dst_i420, int width, int height);

}  // namespace qc
