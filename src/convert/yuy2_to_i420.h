#pragma once

#include <cstdint>

namespace qc {

// Reduces packed YUY2 (stride width * 2) to a tightly packed I420 picture of
// width * height * 3 / 2 bytes: every luma byte is kept, and the chroma of
// each even row serves its row pair (the odd rows' chroma is dropped, not
// averaged). Writes nothing for null pointers or non-positive or odd sizes.
void yuy2_to_i420(const uint8_t* src, uint8_t* dst_i420, int width, int height);

}  // namespace qc
