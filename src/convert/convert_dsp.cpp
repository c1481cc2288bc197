/*
 * Builds the table of row kernels by value: scalar entries first, then the x86 setup may replace
 * some of them. That order matters, because the scalar assignments would otherwise undo the
 * replacements.
 */
#include "convert/convert_dsp.h"

#include "convert/bgra_i420_rows.h"
#include "convert/cpu_features.h"
#include "convert/i420_to_nv12.h"
#include "convert/rgb_to_i420_rows.h"

namespace qc {

ConvertDsp convert_dsp_for(unsigned flags) {
  ConvertDsp dsp{};
  dsp.i420_to_rgba32_rows = i420_to_rgba32_rows_c;
  // The scalar code has no streaming variant, so both entries share one kernel and callers need no
  // null check.
  dsp.i420_to_rgba32_rows_streaming = i420_to_rgba32_rows_c;
  dsp.merge_uv_row = merge_uv_row;
  dsp.yuy2_to_rgb24_row = yuy2_to_rgb24_row;
  dsp.yuy2_to_rgba32_row = yuy2_to_rgba32_row;
  dsp.yuy2_to_rgba32_row_mirrored = yuy2_to_rgba32_row_mirrored;
  dsp.rgb24_to_y_row = rgb24_to_y_row;
  dsp.rgba32_to_y_row = rgba32_to_y_row;
  dsp.rgb24_to_uv_row = rgb24_to_uv_row;
  dsp.rgba32_to_uv_row = rgba32_to_uv_row;
  dsp.bgra_to_y_uv15_row = bgra_to_y_uv15_row;
  dsp.uv15_to_chroma_row = uv15_to_chroma_row;
  dsp.nv12_to_bgr24_row = nv12_to_bgr24_row;
  dsp.nv12_to_bgra_row = nv12_to_bgra_row;
#if defined(__x86_64__)
  convert_dsp_init_x86(dsp, flags);
#else
  (void)flags;
#endif
  return dsp;
}

ConvertDsp convert_dsp() {
  // The flags are read on each call, so a changed mask affects only tables fetched afterwards.
  return convert_dsp_for(cpu_flags());
}

}  // namespace qc
