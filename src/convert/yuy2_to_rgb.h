// Packed YUY2 (stride width * 2) to R-first RGB with the library's colour
// rule, optionally reading the chroma swapped (YVYU), flipped vertically and
// mirrored horizontally.
//
// Every routine here writes nothing for null pointers, a non-positive width
// or height, or an odd width or height (the pixel pairs and the I420 output
// have no layout for odd sizes).
#pragma once

#include <cstdint>

namespace qc {

struct Yuy2Flags {
  bool swap_chroma = false;  // read the pairs as Y0, V, Y1, U
  bool flip = false;         // destination row i comes from source row height - 1 - i
  bool mirror = false;       // source column c goes to destination column width - 1 - c
};

// RGB24 destination of width * height * 3 bytes in R, G, B order. Mirroring is
// not offered for this layout.
void yuy2_to_rgb24(const uint8_t* src, uint8_t* dst_rgb24, int width, int height, bool swap_chroma,
                   bool flip);

// RGBA32 destination of width * height * 4 bytes in R, G, B, A order, A = 255.
void yuy2_to_rgba32(const uint8_t* src, uint8_t* dst_rgba32, int width, int height,
                    Yuy2Flags flags);

// The operation behind ConvertYUY2toRGBA32: the RGBA32 picture when its
// destination is given, then the I420 reduction when that destination is
// given (the flags never apply to the I420 picture).
void convert_yuy2_to_rgba32_and_i420(const uint8_t* src, uint8_t* dst_rgba32, uint8_t* dst_i420,
                                     int width, int height, Yuy2Flags flags);

}  // namespace qc
