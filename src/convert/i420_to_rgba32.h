#pragma once

#include <cstdint>

namespace qc {

// I420 to RGBA32 in R, G, B, A memory order with the library's colour rule.
// Writes nothing for null pointers or non-positive or odd sizes.
void i420_to_rgba32(const uint8_t* src, uint8_t* dst, int width, int height);

// Scalar kernel: one row of `width` pixels (even, > 0), chroma sample c / 2
// serving pixels c and c + 1.
void i420_to_rgba32_row(const uint8_t* src_y, const uint8_t* src_u, const uint8_t* src_v,
                        uint8_t* dst, int width);

}  // namespace qc
