#pragma once

#include <cstdint>

namespace qc {

// Reduces a tightly packed planar 4:2:2 picture (U and V of (width/2) x height)
// to I420 by keeping the chroma rows 0, 2, 4, ... and dropping the odd ones.
// Writes nothing for null pointers or non-positive or odd sizes.
void i422_to_i420(const uint8_t* src_y, const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst,
                  int width, int height);

}  // namespace qc
