// Scalar row kernels of the RGB to I420 conversion: BT.601 video range with
// fixed integer coefficients, R first in memory. They are the references for
// any faster path: each handles one row of `width` pixels (even, > 0).
//
//   Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16, clamped to 16..235
//   U = ((-38 R - 74 G + 112 B + 128) >> 8) + 128, clamped to 16..239
//   V = ((112 R - 94 G - 18 B + 128) >> 8) + 128, clamped to 16..239
//
// >> is an arithmetic shift (rounds toward minus infinity).
#pragma once

#include <cstdint>

namespace qc {

// One luma byte per pixel.
void rgb24_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
void rgba32_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);

// One U and one V byte per pixel pair, taken from the pair's right pixel
// alone. Called with the odd row of each row pair, so that the bottom-right
// pixel of every 2x2 block sets its chroma; the alpha byte is never read.
void rgb24_to_uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
void rgba32_to_uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);

}  // namespace qc
