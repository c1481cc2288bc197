// Feeding a tightly packed B, G, R(, A) picture to FFmpeg's scaler without
// letting it read past the caller's buffer.
//
// CAVEAT: swscale's packed-RGB row readers (FFmpeg 5.1, x86) read up to a few
// dozen bytes past the last pixel of a row. Inside a picture that is the next
// row; past the last row it is past the caller's buffer, which may end at a
// page boundary. So every row but the last few is read straight from the
// caller, and the last few (at least kScalerSourcePadding bytes, so that a
// read running past any earlier row stays inside the caller's buffer) from a
// copy followed by padding. (One unscaled path cannot be split and takes the
// whole picture in one call instead; see scaler_source_tail.cpp.) The copy is
// sized once, beside the scaler, so a frame never allocates.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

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

struct ScalerSourceTail {
  int stride = 0;  // bytes per source row, no gap between rows
  int bytes_per_pixel = 0;
  int height = 0;
  int head_rows = 0;          // rows read straight from the caller, maybe all or none
  std::vector<uint8_t> tail;  // the other rows, then the last pixel repeated
};

// Sizes `tail` for a scaler of that shape. False, leaving it empty, when a
// source size is not positive, the source format is not a packed one, or a
// row (with the padding) does not fit the scaler's int stride. Throws
// std::bad_alloc when memory runs out.
bool make_scaler_source_tail(ScalerSourceTail& tail, const ScalerShape& shape);

// sws_scale over the whole packed source, the head rows from `source` and
// the rest from the tail copy: the output of one sws_scale call on a padded
// source. planes and strides hold four entries each, as sws_scale reads.
// Returns the number of output rows written, or sws_scale's negative error.
int scale_packed_source(SwsContext* scaler, ScalerSourceTail& tail, const uint8_t* source,
                        uint8_t* const planes[], const int strides[]);

}  // namespace qc
