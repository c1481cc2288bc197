/*
 * Fills a table of row-conversion function pointers according to the CPU flags it is given. The
 * SSE2 kernels go in first, then the AVX2 ones replace every one of them when that flag is set
 * too. Without the SSE2 flag the table keeps whatever entries it came with.
 */
#include "convert/convert_dsp.h"
#include "convert/cpu_features.h"
#include "convert/x86/rows_x86.h"

namespace qc {

void convert_dsp_init_x86(ConvertDsp& dsp, unsigned flags) {
  // Tested before AVX2 because AVX2 kernels such as merge_uv_row_avx2 pass their leftovers to SSE2
  // ones.
  if (!(flags & kCpuSse2)) return;
  dsp.i420_to_rgba32_rows = i420_to_rgba32_rows_sse2;
  // The SSE2 tier uses one kernel for both entries; only AVX2 has a separate streaming one.
  dsp.i420_to_rgba32_rows_streaming = i420_to_rgba32_rows_sse2;
  dsp.merge_uv_row = merge_uv_row_sse2;
  dsp.yuy2_to_rgb24_row = yuy2_to_rgb24_row_sse2;
  dsp.yuy2_to_rgba32_row = yuy2_to_rgba32_row_sse2;
  dsp.yuy2_to_rgba32_row_mirrored = yuy2_to_rgba32_row_mirrored_sse2;
  dsp.rgb24_to_y_row = rgb24_to_y_row_sse2;
  dsp.rgba32_to_y_row = rgba32_to_y_row_sse2;
  dsp.rgb24_to_uv_row = rgb24_to_uv_row_sse2;
  dsp.rgba32_to_uv_row = rgba32_to_uv_row_sse2;
  dsp.bgra_to_y_uv15_row = bgra_to_y_uv15_row_sse2;
  dsp.uv15_to_chroma_row = uv15_to_chroma_row_sse2;
  dsp.nv12_to_bgr24_row = nv12_to_bgr24_row_sse2;
  dsp.nv12_to_bgra_row = nv12_to_bgra_row_sse2;
  if (!(flags & kCpuAvx2)) return;
  dsp.i420_to_rgba32_rows = i420_to_rgba32_rows_avx2;
  dsp.i420_to_rgba32_rows_streaming = i420_to_rgba32_rows_streaming_avx2;
  dsp.merge_uv_row = merge_uv_row_avx2;
  dsp.yuy2_to_rgb24_row = yuy2_to_rgb24_row_avx2;
  dsp.yuy2_to_rgba32_row = yuy2_to_rgba32_row_avx2;
  dsp.yuy2_to_rgba32_row_mirrored = yuy2_to_rgba32_row_mirrored_avx2;
  dsp.rgb24_to_y_row = rgb24_to_y_row_avx2;
  dsp.rgba32_to_y_row = rgba32_to_y_row_avx2;
  dsp.rgb24_to_uv_row = rgb24_to_uv_row_avx2;
  dsp.rgba32_to_uv_row = rgba32_to_uv_row_avx2;
  dsp.bgra_to_y_uv15_row = bgra_to_y_uv15_row_avx2;
  dsp.uv15_to_chroma_row = uv15_to_chroma_row_avx2;
  dsp.nv12_to_bgr24_row = nv12_to_bgr24_row_avx2;
  dsp.nv12_to_bgra_row = nv12_to_bgra_row_avx2;
}

}  // namespace qc
