// Feeding a tightly packed B, G, R(, A) picture to FFmpeg's scaler without
// letting it read past the caller's buffer, on one thread or on several.
//
// CAVEAT: swscale's packed-RGB row readers (FFmpeg 5.1, x86) read past the
// last pixel of a row: 24-bit rows always (8 pixels at a time plus 4 bytes),
// 32-bit rows only when they hold fewer than 8 pixels (8 at a time, then one
// by one). Inside a picture that is the next row; past the last row it is
// past the caller's buffer, which may end at a page boundary. So a picture
// whose rows are read past is fed in one of two ways:
// - at equal sizes, every row but the last few straight from the caller and
//   the last few (at least kScalerSourcePadding bytes) from a padded copy, in
//   two calls (one unscaled path cannot be split and takes the whole picture
//   in one call instead; see packed_source_scaler.cpp);
// - when it is resized, from a padded copy of the whole picture in one call:
//   swscale's vertical filter breaks on a slice boundary at strong ratios
//   (it crashed at 640x480 to 4x4), and only 32-bit rows under 8 pixels get
//   here, so the copy is small.
// Every other picture is read straight from the caller in one call. The copy
// is sized once, beside the scaler, so a frame never allocates.
//
// Same-size BGRA to YUV420P, where it is proven exact, skips the scaler: a
// one-pass kernel with the scaler's bytes converts it, on its own threads
// (see bgra_i420_exact.h), and no scaler is made.
//
// Threads: swscale's "threads" option parallelises sws_scale_frame() only,
// splitting the output rows between threads with identical bytes, as long as
// no thread writes into another's rows: its SIMD row writers run up to 31
// bytes past a row, so threads are used only for output rows of a multiple
// of 64 pixels (and a source read in one call).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "convert/bgra_i420_exact.h"
#include "convert/threaded_scaler.h"
#include "frame/av_owned.h"

namespace qc {

// More than the scaler was seen to read past a packed row (32 bytes) on any
// of its code paths here.
inline constexpr int kScalerSourcePadding = 64;

// What the scaler was made for (its flags are SWS_BILINEAR).
struct ScalerShape {
  int source_width = 0;
  int source_height = 0;
  AVPixelFormat source_format = AV_PIX_FMT_NONE;  // packed, one plane
  int destination_width = 0;
  int destination_height = 0;
  AVPixelFormat destination_format = AV_PIX_FMT_NONE;
};

// The conversion of tightly packed pictures of one shape: the exact kernel
// where it converts that shape, else the scaler and what feeding it without
// reading past the caller's buffer takes. Empty (source format
// AV_PIX_FMT_NONE) until made.
struct PackedSourceScaler {
  ScalerShape shape;
  int threads = 1;            // the scaler's; above 1, frames go through sws_scale_frame
  std::vector<uint8_t> tail;  // the rows not read from the caller, then the last pixel repeated
  ScalerPtr scaler;           // null where the exact kernel converts
  BorrowingFrames frames;     // the sws_scale_frame calls' (threads above 1)
  std::unique_ptr<ExactBgraToI420> exact;
};

// How many threads a scaler of that shape converts with: 1 when threads
// would change a byte or cannot help, or when the exact kernel converts that
// shape instead, else up to the usable cores, fewer for pictures too small to
// share out. Independent of the source's content.
int scaler_threads(const ScalerShape& shape);

// Makes `scaler` for pictures of that shape: the exact kernel where it
// converts it, else the SWS_BILINEAR scaler on scaler_threads(shape) threads
// and the tail copy. False, leaving it empty, when a source size is not
// positive, the source format is not a packed one, a row (with the padding)
// does not fit the scaler's int stride, or swscale refuses. Throws
// std::bad_alloc when memory runs out.
bool make_packed_source_scaler(PackedSourceScaler& scaler, const ScalerShape& shape);

// The whole packed source through the exact kernel, or through the scaler
// with the first rows from `source` and the rest from the tail copy: the
// output of one single-thread sws_scale call on a padded source. planes and
// strides hold four entries each, as sws_scale reads. Returns the number of
// output rows written, or a negative error.
int scale_packed_source(PackedSourceScaler& scaler, const uint8_t* source, uint8_t* const planes[],
                        const int strides[]);

}  // namespace qc
