/*
 * Fills an encoder's input frame from a tightly packed picture. I420 input is copied, interleaved
 * or upsampled by hand according to the frame's format, while packed B, G, R(, A) input goes
 * through a scaler kept in the encoder and reused between frames. Both paths take the size from
 * the frame, so the caller's buffer must hold a picture of exactly that size.
 */
#include "video_encode/frame_fill.h"

#include <cstddef>
#include <cstring>

#include "convert/i420_to_nv12.h"
#include "video_encode/video_encoder.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
}

namespace qc {

namespace {

void copy_plane(uint8_t* dst, int dst_stride, const uint8_t* src, int row_bytes, int rows) {
  // Equal stride and row length mean there is no padding, so the plane is one contiguous block;
  // otherwise each row must start at its own stride.
  if (dst_stride == row_bytes) {
    std::memcpy(dst, src, static_cast<size_t>(row_bytes) * static_cast<size_t>(rows));
  } else {
    av_image_copy_plane(dst, dst_stride, src, row_bytes, row_bytes, rows);
  }
}

// Doubles chroma both ways: a source row holding 10, 20 becomes 10, 10, 20, 20 on two successive
// destination rows.
void upsample_chroma(uint8_t* dst, int dst_stride, const uint8_t* src, int chroma_width,
                     int chroma_height) {
  for (int y = 0; y < chroma_height; ++y) {
    uint8_t* top = dst + static_cast<ptrdiff_t>(2 * y) * dst_stride;
    uint8_t* bottom = top + dst_stride;
    const uint8_t* row = src + static_cast<ptrdiff_t>(y) * chroma_width;
    for (int x = 0; x < chroma_width; ++x) {
      top[2 * x] = top[2 * x + 1] = row[x];
    }
    std::memcpy(bottom, top, 2 * static_cast<size_t>(chroma_width));
  }
}

}  // namespace

bool fill_frame_from_i420(AVFrame* frame, const uint8_t* i420) {
  const int width = frame->width;
  const int height = frame->height;
  const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t* u = i420 + luma;
  // V follows Y and U, that is 1 + 1/4 of the luma size: for 4 x 2, U starts at byte 8 and V at
  // byte 10.
  const uint8_t* v = i420 + (luma * 5) / 4;
  const int chroma_width = width / 2;
  const int chroma_height = height / 2;
  switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
      copy_plane(frame->data[0], frame->linesize[0], i420, width, height);
      copy_plane(frame->data[1], frame->linesize[1], u, chroma_width, chroma_height);
      copy_plane(frame->data[2], frame->linesize[2], v, chroma_width, chroma_height);
      return true;
    case AV_PIX_FMT_NV12:
      // This converter is given no strides, so it fits only when neither destination plane has row
      // padding.
      if (frame->linesize[0] == width && frame->linesize[1] == width) {
        i420_to_nv12(i420, frame->data[0], frame->data[1], width, height);
      } else {
        copy_plane(frame->data[0], frame->linesize[0], i420, width, height);
        merge_uv_plane(u, chroma_width, v, chroma_width, frame->data[1], frame->linesize[1],
                       size_t(chroma_width), size_t(chroma_height));
      }
      return true;
    case AV_PIX_FMT_YUV444P:
      copy_plane(frame->data[0], frame->linesize[0], i420, width, height);
      upsample_chroma(frame->data[1], frame->linesize[1], u, chroma_width, chroma_height);
      upsample_chroma(frame->data[2], frame->linesize[2], v, chroma_width, chroma_height);
      return true;
    default:
      return false;
  }
}

bool fill_frame_from_packed(VideoEncoder& encoder, const uint8_t* packed, int bytes_per_pixel) {
  AVFrame* frame = encoder.working_frame.get();
  const AVPixelFormat source_format = bytes_per_pixel == 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
  // Only the layout is compared, so the working frame must keep its size and format for as long as
  // the scaler is in use.
  if (encoder.packed_scaler.shape.source_format != source_format) {
    // A failure leaves it empty, so the next frame tries again.
    const ScalerShape shape{frame->width, frame->height, source_format,
                            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format)};
    if (!make_packed_source_scaler(encoder.packed_scaler, shape)) return false;
  }
  // Anything but a full frame of rows counts as failure.
  return scale_packed_source(encoder.packed_scaler, packed, frame->data, frame->linesize) ==
         frame->height;
}

}  // namespace qc
