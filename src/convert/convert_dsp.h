// The row kernels of the bulk converters, chosen by CPU feature in one place.
//
// The table starts with the portable C kernels, the reference for every
// other; each x86 level the CPU allows (SSE2, then AVX2) overwrites the
// entries it implements. Every kernel gives exactly the bytes of its C
// reference for every input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/nv12_rgb_rows.h"
#include "convert/yuy2_rows.h"

namespace qc {

// Two luma rows sharing one chroma row of an I420 picture, to two RGBA32
// rows (R, G, B, 255). Width even and positive.
using I420ToRgba32RowsFn = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                    const uint8_t* v, uint8_t* dst0, uint8_t* dst1, int width);

// count U and V samples to count U, V pairs.
using MergeUvRowFn = void (*)(const uint8_t* u, const uint8_t* v, uint8_t* uv, size_t count);

// One YUY2 row to R-first pixels (the shape of the yuy2_rows.h kernels).
using Yuy2ToRgbRowFn = void (*)(const uint8_t* src, uint8_t* dst, int width, ChromaOrder order);

// One row of R-first RGB to its luma, or (the odd row of a pair) to the
// chroma of its pairs' right pixels (the shapes of rgb_to_i420_rows.h).
using RgbToYRowFn = void (*)(const uint8_t* src, uint8_t* dst_y, int width);
using RgbToUvRowFn = void (*)(const uint8_t* src, uint8_t* dst_u, uint8_t* dst_v, int width);

// One B, G, R, A row to its luma and 15-bit chroma pairs, and one chroma
// row through the vertical filter (the shapes of bgra_i420_rows.h).
using BgraToYUv15RowFn = void (*)(const uint8_t* src, uint8_t* dst_y, int16_t* uv15, int width);
using Uv15ToChromaRowFn = void (*)(const int16_t* const rows[4], const int16_t coefficients[4],
                                   int16_t rounding, uint8_t* dst_u, uint8_t* dst_v, int count);

// One NV12 row and its chroma rows to packed BGR24 or BGRA (the shape of
// nv12_rgb_rows.h).
using Nv12ToRgbRowFn = void (*)(const uint8_t* y, const uint8_t* const uv[4],
                                const int16_t coefficients[4], const Nv12RgbWords& words,
                                uint8_t* dst, int width);

struct ConvertDsp {
  I420ToRgba32RowsFn i420_to_rgba32_rows;
  // The same bytes with non-temporal stores where the CPU level has them,
  // for pictures larger than the cache.
  I420ToRgba32RowsFn i420_to_rgba32_rows_streaming;
  MergeUvRowFn merge_uv_row;
  Yuy2ToRgbRowFn yuy2_to_rgb24_row;
  Yuy2ToRgbRowFn yuy2_to_rgba32_row;
  Yuy2ToRgbRowFn yuy2_to_rgba32_row_mirrored;
  RgbToYRowFn rgb24_to_y_row;
  RgbToYRowFn rgba32_to_y_row;
  RgbToUvRowFn rgb24_to_uv_row;
  RgbToUvRowFn rgba32_to_uv_row;
  BgraToYUv15RowFn bgra_to_y_uv15_row;
  Uv15ToChromaRowFn uv15_to_chroma_row;
  Nv12ToRgbRowFn nv12_to_bgr24_row;
  Nv12ToRgbRowFn nv12_to_bgra_row;
};

// The kernels for the flags in `flags` (a subset of what the CPU has).
ConvertDsp convert_dsp_for(unsigned flags);

// The kernels for cpu_flags().
ConvertDsp convert_dsp();

// Replaces the C kernels of `dsp` by the x86 ones that `flags` allows, each
// instruction set over the one before it (convert/x86/, built on x86-64 only).
void convert_dsp_init_x86(ConvertDsp& dsp, unsigned flags);

// The C entry for I420 to RGBA32: the scalar row kernel of i420_to_rgba32.h
// on both rows. The other C entries are the scalar kernels themselves
// (i420_to_nv12.h, yuy2_rows.h, rgb_to_i420_rows.h, bgra_i420_rows.h,
// nv12_rgb_rows.h).
void i420_to_rgba32_rows_c(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                           uint8_t* dst0, uint8_t* dst1, int width);

}  // namespace qc
