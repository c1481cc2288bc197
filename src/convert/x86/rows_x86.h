// x86 row kernels. Each *_sse2.cpp / *_avx2.cpp file is built for its own
// instruction set and holds nothing but these kernels (no inline functions
// shared with other files, which the linker could merge into code that runs
// on CPUs without that instruction set).
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/nv12_rgb_rows.h"
#include "convert/yuy2_rows.h"

namespace qc {

void i420_to_rgba32_rows_sse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, uint8_t* dst0, uint8_t* dst1, int width);
// One chroma row serves both luma rows, so each U, V pair colours a 2x2 block. At width 70, two
// 32-pixel steps cover 64 columns and the C kernel does the last 6, starting at chroma sample 32.
void i420_to_rgba32_rows_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, uint8_t* dst0, uint8_t* dst1, int width);
// Uses non-temporal stores only if both dst0 and dst1 are 16-byte aligned, since those stores
// require it; otherwise the pair takes the ordinary path. A store fence precedes the return.
void i420_to_rgba32_rows_streaming_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                        const uint8_t* v, uint8_t* dst0, uint8_t* dst1, int width);

void yuy2_to_rgba32_row_sse2(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order);
void yuy2_to_rgba32_row_mirrored_sse2(const uint8_t* src, uint8_t* dst, int width,
                                      ChromaOrder order);
void yuy2_to_rgb24_row_sse2(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order);
void yuy2_to_rgba32_row_avx2(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order);
// dst is the start of the output row. At width 40 the first 32 source pixels fill columns 8 to 39
// reversed, and the remaining 8 fill columns 0 to 7.
void yuy2_to_rgba32_row_mirrored_avx2(const uint8_t* src, uint8_t* dst, int width,
                                      ChromaOrder order);
void yuy2_to_rgb24_row_avx2(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order);

void rgb24_to_y_row_sse2(const uint8_t* src, uint8_t* dst_y, int width);
void rgba32_to_y_row_sse2(const uint8_t* src, uint8_t* dst_y, int width);
// Chroma comes from the right pixel of each horizontal pair, with no averaging, so 16 source
// pixels give 8 U and 8 V bytes.
void rgb24_to_uv_row_sse2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
void rgba32_to_uv_row_sse2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
// Pixel bytes are made signed first because the green weight 129 exceeds a signed byte.
void rgb24_to_y_row_avx2(const uint8_t* src, uint8_t* dst_y, int width);
void rgba32_to_y_row_avx2(const uint8_t* src, uint8_t* dst_y, int width);
void rgb24_to_uv_row_avx2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);
void rgba32_to_uv_row_avx2(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);

void bgra_to_y_uv15_row_sse2(const uint8_t* src, uint8_t* dst_y, int16_t* uv15, int width);
void uv15_to_chroma_row_sse2(const int16_t* const rows[4], const int16_t coefficients[4],
                             int16_t rounding, uint8_t* dst_u, uint8_t* dst_v, int count);
void bgra_to_y_uv15_row_avx2(const uint8_t* src, uint8_t* dst_y, int16_t* uv15, int width);
void uv15_to_chroma_row_avx2(const int16_t* const rows[4], const int16_t coefficients[4],
                             int16_t rounding, uint8_t* dst_u, uint8_t* dst_v, int count);

// The four uv rows are interleaved U, V bytes, blended by the matching coefficients. A step's last
// 16-byte store reaches byte 52, past its 48, so it is used only if 2 more pixels follow; at width
// 16 or 17 exactly 12 bytes are written instead.
void nv12_to_bgr24_row_sse2(const uint8_t* y, const uint8_t* const uv[4],
                            const int16_t coefficients[4], const Nv12RgbWords& words, uint8_t* dst,
                            int width);
void nv12_to_bgra_row_sse2(const uint8_t* y, const uint8_t* const uv[4],
                           const int16_t coefficients[4], const Nv12RgbWords& words, uint8_t* dst,
                           int width);
void nv12_to_bgr24_row_avx2(const uint8_t* y, const uint8_t* const uv[4],
                            const int16_t coefficients[4], const Nv12RgbWords& words, uint8_t* dst,
                            int width);
void nv12_to_bgra_row_avx2(const uint8_t* y, const uint8_t* const uv[4],
                           const int16_t coefficients[4], const Nv12RgbWords& words, uint8_t* dst,
                           int width);

void merge_uv_row_sse2(const uint8_t* u, const uint8_t* v, uint8_t* uv, size_t count);
void merge_uv_row_avx2(const uint8_t* u, const uint8_t* v, uint8_t* uv, size_t count);

}  // namespace qc
