// Scalar row kernels that give, byte for byte, what FFmpeg 5.1's swscale
// makes of B, G, R, A pixels converted to YUV420P at the same size with
// SWS_BILINEAR on x86-64. They are the references for the SIMD versions.
//
// swscale's stages and their integer rules (RGB2YUV_SHIFT 15, BT.601
// limited range, its own rounded coefficients):
// - Luma: its BGRA reader gives (8414 R + 16519 G + 3208 B + 0x80100) >> 9,
//   the identity horizontal filter doubles that, and the one-tap vertical
//   writer adds 64 and shifts by 7. The floors nest, so
//     Y = (8414 R + 16519 G + 3208 B + 0x84100) >> 15    (16..235).
// - Chroma: its "half" reader sums each pixel pair (R0 + R1 and so on) and
//   gives (C_R Rs + C_G Gs + C_B Bs + 0x800200) >> 10; the identity filter
//   doubles that into the 15-bit samples the vertical filter reads, here
//   "uv15" rows of U, V pairs.
// - The vertical chroma filter (1, 3, 3, 1 / 8 inside the picture, other
//   taps at its edges; see bgra_i420_exact.h) runs, for every chroma row but
//   the last, through swscale's x86 vertical filter (yuv2yuvX: 16-bit high
//   products, each floored on its own), and for the last row through its C
//   filter (one 32-bit sum).
#pragma once

#include <cstdint>

namespace qc {

inline constexpr int kBgraToY[3] = {3208, 16519, 8414};     // B, G, R
inline constexpr int kBgraToU[3] = {14392, -9528, -4865};   // B, G, R
inline constexpr int kBgraToV[3] = {-2332, -12061, 14392};  // B, G, R
// 16 << 15 and the reader's 1 << 8, plus the writer's 64 << 8.
inline constexpr int kLumaRounding = 0x84100;
// 128 << 16 and the reader's 1 << 9.
inline constexpr int kChromaRounding = 0x800200;

// One row of width B, G, R, A pixels (width even, > 0): its luma bytes, and
// width / 2 pairs of 15-bit chroma samples (U, V, U, V, ...) into `uv15`.
void bgra_to_y_uv15_row(const uint8_t* src, uint8_t* dst_y, int16_t* uv15, int width);

// One chroma row through swscale's x86 vertical filter: for each of the
// `count` U, V pairs, with taps j of rows[j] and coefficients[j] (Q12; a
// coefficient of 0 drops its tap),
//   out = clamp((rounding + sum_j ((coefficient_j * sample_j) >> 16)) >> 3, 0, 255)
// in 16-bit arithmetic that wraps, as the assembly's does. rounding is
// (64 + 8 * (taps - 1)) >> 4 for a filter of `taps` taps.
void uv15_to_chroma_row(const int16_t* const rows[4], const int16_t coefficients[4],
                        int16_t rounding, uint8_t* dst_u, uint8_t* dst_v, int count);

// The same row through swscale's C vertical filter (its last chroma row):
//   out = clamp((64 << 12 + sum_j coefficient_j * sample_j) >> 19, 0, 255),
// or, for a one-tap filter, clamp((sample + 64) >> 7, 0, 255).
void uv15_to_chroma_row_last(const int16_t* const rows[4], const int16_t coefficients[4], int taps,
                             uint8_t* dst_u, uint8_t* dst_v, int count);

}  // namespace qc
