// Scalar row kernels over packed YUY2 (Y0, U, Y1, V per pixel pair). They are
// the references for any faster path: each converts one row of `width`
// pixels (even, > 0) and touches nothing outside it.
#pragma once

#include <cstdint>

namespace qc {

// Which chroma byte of a pair comes first: U for YUY2, V for YVYU (the
// swap-chroma reading of the same bytes).
enum class ChromaOrder { kUFirst, kVFirst };

// YUY2 row to R-first pixels with the library's colour rule; both pixels of a
// pair share its chroma.
void yuy2_to_rgb24_row(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order);
void yuy2_to_rgba32_row(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order);
// The same, with source column c written to destination column width - 1 - c.
void yuy2_to_rgba32_row_mirrored(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order);

// The luma of a YUY2 row: `width` bytes.
void yuy2_to_y_row(const uint8_t* src, uint8_t* dst_y, int width);
// The chroma of a YUY2 row, U at byte 1 and V at byte 3 of each pair:
// width / 2 bytes to each plane.
void yuy2_to_uv_row(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);

}  // namespace qc
