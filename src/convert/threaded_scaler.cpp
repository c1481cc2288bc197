/*
 * Runs FFmpeg's scaler with a chosen thread count on memory that belongs to the caller. One
 * function builds the context; another wraps the caller's plane pointers in reusable AVFrames for
 * a single sws_scale_frame() call and detaches them afterwards, so no pixels are copied into or
 * out of the frames here.
 */
#include "convert/threaded_scaler.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace qc {

// sws_getContext() has no thread parameter, so the context is set up through options, which must
// all be in place before sws_init_context(). The caller owns the result and frees it with
// sws_freeContext(); any failure gives null.
SwsContext* make_threaded_scaler(int width, int height, AVPixelFormat source, int to_width,
                                 int to_height, AVPixelFormat destination, int flags, int threads) {
  SwsContext* scaler = sws_alloc_context();
  if (!scaler) return nullptr;
  if (av_opt_set_int(scaler, "srcw", width, 0) < 0 ||
      av_opt_set_int(scaler, "srch", height, 0) < 0 ||
      av_opt_set_int(scaler, "src_format", source, 0) < 0 ||
      av_opt_set_int(scaler, "dstw", to_width, 0) < 0 ||
      av_opt_set_int(scaler, "dsth", to_height, 0) < 0 ||
      av_opt_set_int(scaler, "dst_format", destination, 0) < 0 ||
      av_opt_set_int(scaler, "sws_flags", flags, 0) < 0 ||
      av_opt_set_int(scaler, "threads", threads, 0) < 0 ||
      sws_init_context(scaler, nullptr, nullptr) < 0) {
    sws_freeContext(scaler);
    return nullptr;
  }
  return scaler;
}

// Creates only what is still absent, so later calls reuse the frames, and a call after a failed
// allocation retries just the part that failed.
bool make_borrowing_frames(BorrowingFrames& frames) noexcept {
  if (!frames.source) frames.source.reset(av_frame_alloc());
  if (!frames.destination) frames.destination.reset(av_frame_alloc());
  if (!frames.placeholder) frames.placeholder.reset(av_buffer_alloc(1));
  return frames.source && frames.destination && frames.placeholder;
}

int scale_planes(BorrowingFrames& frames, SwsContext* scaler, const SourcePlanes& source,
                 const DestinationPlanes& destination) noexcept {
  if (!make_borrowing_frames(frames)) return AVERROR(ENOMEM);
  AVFrame* in = frames.source.get();
  AVFrame* out = frames.destination.get();
  in->format = source.format;
  in->width = source.width;
  in->height = source.height;
  out->format = destination.format;
  out->width = destination.width;
  out->height = destination.height;
  for (int i = 0; i < 4; ++i) {
    in->data[i] = const_cast<uint8_t*>(source.planes[i]);  // only read
    in->linesize[i] = source.strides[i];
    out->data[i] = destination.planes[i];
    out->linesize[i] = destination.strides[i];
  }
  // A frame without buf[0] counts as not reference-counted: the scaler would then allocate a
  // destination of its own instead of writing to the caller's planes.
  in->buf[0] = out->buf[0] = frames.placeholder.get();
  const int result = sws_scale_frame(scaler, out, in);
  // The placeholder's reference is the record's, not the frames'.
  in->buf[0] = out->buf[0] = nullptr;
  // The frames outlive this call, so they must not keep pointers to the caller's memory.
  for (int i = 0; i < 4; ++i) in->data[i] = out->data[i] = nullptr;
  return result;
}

}  // namespace qc
