// The last steps of swscale's filter construction (libswscale/utils.c
// initFilter(), FFmpeg 5.1) for a vertical filter on x86: dropping
// near-zero taps, the two-tap alignment, the border fixes and the Q12
// normalisation, step for step, so that the exact kernels use the very
// coefficients swscale computes.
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

// swscale's av_log2 of a positive value (0 for 0).
int scaler_log2(int64_t value);

// From the raw filter (dst_rows rows of filter_size taps, positions
// `positions`, scale `fone`) for a source of src_rows rows, the filter
// swscale keeps. False when it would keep more than four taps or a
// position falls outside the source.
bool scaler_vertical_filter(std::vector<int64_t> filter2, std::vector<int> positions,
                            int filter_size, int src_rows, int dst_rows, int64_t fone,
                            std::vector<ScalerChromaTaps>& out);

}  // namespace qc
