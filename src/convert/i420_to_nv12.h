#pragma once

#include <cstddef>
#include <cstdint>

namespace qc {

// Copies a tightly packed I420 picture into NV12 planes whose line sizes
// equal the width: the Y plane as one block, then U, V pairs (U first).
// Writes nothing for null pointers or non-positive or odd sizes.
void i420_to_nv12(const uint8_t* src, uint8_t* dst_y, uint8_t* dst_uv, int width, int height);

// Interleaves `rows` rows of `count` U and V bytes, each plane with its own
// stride, into rows of U, V pairs (U first) `uv_stride` bytes apart.
void merge_uv_plane(const uint8_t* u, ptrdiff_t u_stride, const uint8_t* v, ptrdiff_t v_stride,
                    uint8_t* uv, ptrdiff_t uv_stride, size_t count, size_t rows);

// Scalar kernel: interleaves `count` U and V bytes into count pairs, U first.
void merge_uv_row(const uint8_t* src_u, const uint8_t* src_v, uint8_t* dst_uv, size_t count);

}  // namespace qc
