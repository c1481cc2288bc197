// NV12 to BGR24 or BGRA at the same size in one pass, with exactly the bytes
// of swscale (FFmpeg 5.1, x86-64, SWS_BICUBIC without exact rounding, one
// single-thread sws_scale call, any colour details); see nv12_rgb_rows.h for
// its arithmetic.
//
// Every output row is made from its luma row and the (at most four) chroma
// rows of its vertical filter, so rows are independent: the picture is cut
// into bands of rows run on threads made once.
//
// Used only where it is proven exact: even widths, a filter of at most four
// taps inside the chroma rows (heights of 9 and more), colour details whose
// table lookups stay in bounds, and a probe at first use that compares it
// with this machine's swscale on small pictures of several heights, both
// layouts and several colours (a different swscale, or one choosing other
// paths, fails it). Everything else keeps swscale.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "convert/band_workers.h"
#include "convert/nv12_rgb_rows.h"
#include "convert/scaler_filter.h"

namespace qc {

// swscale's vertical chroma filter for an NV12 source of `height` rows to a
// packed RGB picture of as many rows (bicubic, default parameters): one
// entry per output row. False unless it has four taps inside the chroma
// rows (fewer taps take swscale's other writers).
bool scaler_chroma_upsampling_taps(int height, std::vector<ScalerChromaTaps>& taps);

struct ExactNv12ToRgb {
  int width = 0;
  int height = 0;
  int bytes_per_pixel = 0;  // 3: B, G, R; 4: B, G, R, A
  std::vector<ScalerChromaTaps> taps;
  Nv12RgbWords words;
  Nv12RgbTables tables;
  std::vector<int> band_starts;  // first row of each band, then the height
  std::unique_ptr<BandWorkers> workers;
};

// True when the probe found this machine's swscale giving the kernel's bytes
// (run once, at the first call).
bool exact_nv12_to_rgb_proven();

// For tests of the callers: while `refused`, the kernel counts as unproven,
// as on a machine whose swscale failed the probe.
void refuse_exact_nv12_to_rgb_for_testing(bool refused);

// The plan for width x height to 3 or 4 bytes a pixel with the colour
// details `colour`, on `bands` bands (at least 1). Null where the kernel is
// not proven exact: odd widths, heights under 9, another layout, colour
// details out of the tables' bounds, a failed probe, or no x86-64 build.
// Throws std::bad_alloc when memory runs out; runs on one band when threads
// cannot be made.
std::unique_ptr<ExactNv12ToRgb> make_exact_nv12_to_rgb(int width, int height, int bytes_per_pixel,
                                                       const ScalerColourDetails& colour,
                                                       int bands = 1);

// Converts the NV12 planes (rows of y_stride and uv_stride bytes) into `dst`,
// rows of dst_stride bytes of which it writes width * bytes_per_pixel and
// nothing else.
void convert_exact_nv12_to_rgb(ExactNv12ToRgb& plan, const uint8_t* y, int y_stride,
                               const uint8_t* uv, int uv_stride, uint8_t* dst, int dst_stride);

}  // namespace qc
