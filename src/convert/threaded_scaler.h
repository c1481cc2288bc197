// FFmpeg's scaler with slice threads, for the conversions that run on
// sws_scale_frame, and the frames that hand it a caller's planes.
#pragma once

#include <cstdint>

#include "frame/av_owned.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace qc {

// A scaler whose work sws_scale_frame splits among `threads` slice threads;
// its bytes are those of the single-thread sws_getContext one with the same
// sizes, formats and flags. Null when swscale refuses.
SwsContext* make_threaded_scaler(int width, int height, AVPixelFormat source, int to_width,
                                 int to_height, AVPixelFormat destination, int flags, int threads);

// Two frames that lend a caller's planes to sws_scale_frame, and the one-byte
// placeholder their buf[0] refers to during a call: swscale then takes them as
// reference-counted and refers to the planes instead of copying the source or
// allocating an output. Made once, reused by every call.
struct BorrowingFrames {
  FramePtr source;
  FramePtr destination;
  BufferRefPtr placeholder;
};

// Four plane pointers and strides each, as swscale reads them whatever the
// format uses.
struct SourcePlanes {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
  const uint8_t* const* planes = nullptr;
  const int* strides = nullptr;
};
struct DestinationPlanes {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
  uint8_t* const* planes = nullptr;
  const int* strides = nullptr;
};

// Makes the frames and their placeholder (nothing when made already); false
// when memory runs out.
bool make_borrowing_frames(BorrowingFrames& frames) noexcept;

// The whole source through `scaler` into the destination's planes in one
// sws_scale_frame call (on the scaler's slice threads), the frames made at
// the first call. Returns sws_scale_frame's result: negative on an error,
// AVERROR(ENOMEM) when the frames cannot be made. The frames refer to no
// plane after the call.
int scale_planes(BorrowingFrames& frames, SwsContext* scaler, const SourcePlanes& source,
                 const DestinationPlanes& destination) noexcept;

}  // namespace qc
