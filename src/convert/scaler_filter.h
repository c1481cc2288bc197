// swscale's filter construction (libswscale/utils.c initFilter(), FFmpeg
// 5.1) for a vertical filter on x86: the filter size and positions, the
// kernel's coefficients, dropping near-zero taps, the two-tap alignment, the
// border fixes and the Q12 normalisation, step for step, so that the exact
// kernels use the very coefficients swscale computes.
#pragma once

#include <cstdint>
#include <vector>

namespace qc {

// One output row's vertical filter as swscale makes it: taps source rows
// from first_row, Q12 coefficients (unused ones 0).
struct ScalerChromaTaps {
  int first_row = 0;
  int taps = 0;
  int16_t coefficients[4] = {0, 0, 0, 0};
};

// The filters the exact kernels mirror: SWS_BILINEAR, and SWS_BICUBIC with
// its default parameters (B = 0, C = 0.6).
enum class ScalerKernel { bilinear, bicubic };

// swscale's vertical chroma filter from src_rows to dst_rows rows, both
// chroma positions at 128 (get_local_pos), without a source or destination
// filter: initFilter() from the filter size on, one entry per output row.
// False when it would keep more than four taps or a position falls outside
// the source.
bool scaler_chroma_filter(int src_rows, int dst_rows, ScalerKernel kernel,
                          std::vector<ScalerChromaTaps>& out);

}  // namespace qc
