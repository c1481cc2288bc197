// Scalar row kernels that give, byte for byte, what FFmpeg 5.1's swscale
// makes of an NV12 picture converted to B, G, R (BGR24) or B, G, R, A (BGRA)
// at the same size with SWS_BICUBIC on x86-64. They are the references for
// the SIMD versions.
//
// swscale's stages and their integer rules:
// - Luma and chroma are read unscaled horizontally (identity filters: the
//   15-bit samples are the bytes << 7); packed RGB keeps chroma at half width.
// - Luma has a one-tap vertical filter (4096 in Q12); chroma a bicubic
//   upsampling filter of up to four taps (see nv12_rgb_exact.h).
// - Every row but the last two goes through swscale's MMX yuv2rgb_X, in
//   wrapping 16-bit words, each product the high half of a 16 x 16 bit one
//   (pmulhw):
//     u = 4 + sum_j ((c_j * (U_j << 7)) >> 16) - 1024       (V alike)
//     y = ((8 Y + 4 - y_offset) * y_coeff) >> 16
//     B = clamp(y + ((u * u2b) >> 16))
//     G = clamp(y + ((u * u2g) >> 16) + ((v * v2g) >> 16))
//     R = clamp(y + ((v * v2r) >> 16))
// - The last two rows go through its C yuv2rgb_X: U = (2^18 + sum_j c_j *
//   (U_j << 7)) >> 19 (V alike) clipped to 0..255 picks table offsets, and
//   each channel is a byte of its luma table at Y plus the offsets.
#pragma once

#include <cstdint>

namespace qc {

// The words of swscale's x86 YUV to RGB (its yCoeff, yOffset, ubCoeff,
// ugCoeff, vgCoeff, vrCoeff).
struct Nv12RgbWords {
  int16_t y_offset = 0;
  int16_t y_coeff = 0;
  int16_t u2b = 0;
  int16_t u2g = 0;
  int16_t v2g = 0;
  int16_t v2r = 0;
};

// swscale's C YUV to RGB tables: one luma table, and per clipped chroma
// value the offset into it of each channel.
struct Nv12RgbTables {
  uint8_t luma[2048];
  int32_t r_of_v[256];
  int32_t b_of_u[256];
  int32_t g_of_u[256];
  int32_t g_of_v[256];
};

// The colour details of a swscale context (sws_getColorspaceDetails).
struct ScalerColourDetails {
  int inverse_table[4] = {0, 0, 0, 0};
  int full_range = 0;
  int brightness = 0;
  int contrast = 1 << 16;
  int saturation = 1 << 16;
};

// What ff_yuv2rgb_c_init_tables derives from the details, for either path.
// False when the C tables would be read outside their bounds for some input
// (contrast or saturation far from 1), where swscale's bytes are not defined.
bool nv12_rgb_coefficients(const ScalerColourDetails& details, Nv12RgbWords& words,
                           Nv12RgbTables& tables);

// One row of width pixels (even, > 0) through the MMX rule: luma `y`, the
// chroma rows uv[j] (U, V pairs) with Q12 coefficients[j] (unused ones 0).
void nv12_to_bgr24_row(const uint8_t* y, const uint8_t* const uv[4], const int16_t coefficients[4],
                       const Nv12RgbWords& words, uint8_t* dst, int width);
void nv12_to_bgra_row(const uint8_t* y, const uint8_t* const uv[4], const int16_t coefficients[4],
                      const Nv12RgbWords& words, uint8_t* dst, int width);

// The same row through the C rule (the picture's last two rows), to 3 or 4
// bytes a pixel (alpha 255).
void nv12_to_packed_row_tables(const uint8_t* y, const uint8_t* const uv[4],
                               const int16_t coefficients[4], const Nv12RgbTables& tables,
                               uint8_t* dst, int width, int bytes_per_pixel);

}  // namespace qc
