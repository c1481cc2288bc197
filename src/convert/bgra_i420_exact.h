// B, G, R, A to I420 at the same size in one pass over the source, with
// exactly the bytes of swscale (FFmpeg 5.1, x86-64, SWS_BILINEAR, one
// single-thread sws_scale call); see bgra_i420_rows.h for its arithmetic.
//
// Each source row is read once: its luma goes straight out and its 15-bit
// chroma pairs into a ring of eight rows, from which the vertical chroma
// filter makes the chroma rows. The picture is cut into bands of chroma rows
// run on threads made once; a band also reads the (at most two) source rows
// above it that its first chroma row needs, so bands never share state.
//
// Used only where it is proven exact: even sizes, the vertical filter that
// swscale makes for the height fitting four taps and the ring, and a probe
// at first use that compares it with this machine's swscale on small
// pictures of every special height (a different swscale, or one choosing
// other paths, fails it). Everything else keeps swscale.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "convert/band_workers.h"
#include "convert/scaler_filter.h"

namespace qc {

// swscale's vertical chroma filter for YUV420P from an RGB source of
// `height` rows (even, >= 2): one entry per chroma row. False when it would
// need more than four taps or the rows of a chroma row do not fit the ring.
bool scaler_chroma_taps(int height, std::vector<ScalerChromaTaps>& taps);

struct ExactBgraToI420 {
  int width = 0;
  int height = 0;
  std::vector<ScalerChromaTaps> taps;
  std::vector<int> band_starts;  // first chroma row of each band, then the chroma height
  // Per band: the ring of eight uv15 rows (width samples each), then one
  // luma row for source rows above the band.
  std::vector<int16_t> ring;
  std::vector<uint8_t> spare_luma;
  std::unique_ptr<BandWorkers> workers;
};

// True when the probe found this machine's swscale giving the kernel's bytes
// (run once, at the first call).
bool exact_bgra_to_i420_proven();

// How many bands (and threads) a picture of that size is converted with:
// up to the usable cores (at most 16), with at least 64 luma rows each.
int exact_bgra_to_i420_bands(int width, int height);

// The plan for width x height, on `bands` bands (0: as
// exact_bgra_to_i420_bands says). Null where the kernel is not proven
// exact: odd or non-positive sizes, a height whose filter does not fit, a
// failed probe, or no x86-64 build. Throws std::bad_alloc when memory runs
// out; runs on one band when threads cannot be made.
std::unique_ptr<ExactBgraToI420> make_exact_bgra_to_i420(int width, int height, int bands = 0);

// Converts the tightly packed source (width * 4 bytes a row) into the Y, U
// and V planes (rows of strides[p] bytes, at least width and width / 2),
// writing nothing else.
void convert_exact_bgra_to_i420(ExactBgraToI420& plan, const uint8_t* src, uint8_t* const planes[3],
                                const int strides[3]);

}  // namespace qc
