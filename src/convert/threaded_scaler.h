// FFmpeg's scaler with slice threads, for the conversions that run on
// sws_scale_frame.
#pragma once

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

}  // namespace qc
