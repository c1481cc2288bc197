#pragma once

#include <cstdint>

namespace qc {

// Copies a tightly packed I420 picture into NV12 planes whose line sizes
// equal the width: the Y plane as one block, then U, V pairs (U first).
// Writes nothing for null pointers or non-positive or odd sizes.
void i420_to_nv12(const uint8_t* src, uint8_t* dst_y, uint8_t* dst_uv, int width, int height);

}  // namespace qc
