#include "convert/scaler_source_tail.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "convert/threaded_scaler.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
}

namespace qc {

namespace {

// Fewer output rows than this per thread cost more in hand-offs than they save.
constexpr int kRowsPerThread = 64;
// Beyond this the memory traffic, not the arithmetic, sets the pace.
constexpr int kMaxThreads = 16;

int packed_bytes_per_pixel(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (!descriptor || descriptor->nb_components < 3 ||
      (descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) || !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
    return 0;
  }
  return av_get_padded_bits_per_pixel(descriptor) / 8;
}

// See the caveat in the header: which rows swscale's readers run past.
bool reads_past_rows(int bytes_per_pixel, int width) {
  return bytes_per_pixel != 4 || width < 8;
}

// swscale's unscaled BGR24 to 4:2:0 converter (chosen for equal sizes and an
// even width) converts all but the last two rows of a call with SIMD, reading
// up to a few dozen bytes past each row, and the last two in C, reading them
// exactly, and the two round differently: a call split anywhere would change
// rows. So it gets the whole picture in one call, from the caller when the
// last two rows hold more than the SIMD rows can read past, from the copy
// when they do not.
bool converts_in_one_call(const ScalerShape& shape) {
  return shape.source_format == AV_PIX_FMT_BGR24 &&
         (shape.destination_format == AV_PIX_FMT_YUV420P ||
          shape.destination_format == AV_PIX_FMT_YUVA420P) &&
         shape.source_width == shape.destination_width &&
         shape.source_height == shape.destination_height && (shape.source_width & 1) == 0;
}

bool resizes(const ScalerShape& shape) {
  return shape.source_width != shape.destination_width ||
         shape.source_height != shape.destination_height;
}

// A frame whose buf[0] refers to `marker` and whose planes are set per call.
FramePtr borrowing_frame(const AVBufferRef* marker, int format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->buf[0] = av_buffer_ref(marker);
  if (!frame->buf[0]) return nullptr;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  return frame;
}

bool exact_kernel_converts(const ScalerShape& shape) {
  return shape.source_format == AV_PIX_FMT_BGRA && shape.destination_format == AV_PIX_FMT_YUV420P &&
         !resizes(shape) && shape.source_width > 0 && shape.source_height > 0 &&
         (shape.source_width & 1) == 0 && (shape.source_height & 1) == 0 &&
         exact_bgra_to_i420_proven();
}

}  // namespace

int scaler_threads(const ScalerShape& shape) {
  if (exact_kernel_converts(shape)) return 1;
  const int bytes_per_pixel = packed_bytes_per_pixel(shape.source_format);
  if (bytes_per_pixel == 0 || reads_past_rows(bytes_per_pixel, shape.source_width)) return 1;
  if (shape.destination_width <= 0 || shape.destination_width % 64 != 0) return 1;
  const int by_rows = shape.destination_height / kRowsPerThread;
  return std::clamp(std::min(av_cpu_count(), by_rows), 1, kMaxThreads);
}

bool make_scaler_source_tail(ScalerSourceTail& tail, const ScalerShape& shape, int threads) {
  tail = ScalerSourceTail{};
  const int width = shape.source_width, height = shape.source_height;
  if (width <= 0 || height <= 0) return false;
  const int bytes_per_pixel = packed_bytes_per_pixel(shape.source_format);
  if (bytes_per_pixel == 0) return false;
  if (width > (INT_MAX - kScalerSourcePadding) / bytes_per_pixel) return false;
  const int stride = width * bytes_per_pixel;
  int head_rows = height;
  if (reads_past_rows(bytes_per_pixel, width)) {
    // Enough tail rows that a read running past any earlier row stays
    // inside the caller's buffer.
    const int needed = (kScalerSourcePadding + stride - 1) / stride;
    head_rows = height > needed ? height - needed : 0;
    if (converts_in_one_call(shape)) head_rows = 2 * stride >= kScalerSourcePadding ? height : 0;
    if (resizes(shape)) head_rows = 0;
  }
  if (threads > 1) {
    // Threads take the whole source in one call, so it must come from the caller.
    if (head_rows != height) return false;
    const BufferRefPtr marker(av_buffer_alloc(1));
    if (!marker) throw std::bad_alloc();
    tail.source_frame = borrowing_frame(marker.get(), shape.source_format, width, height);
    tail.destination_frame = borrowing_frame(marker.get(), shape.destination_format,
                                             shape.destination_width, shape.destination_height);
    if (!tail.source_frame || !tail.destination_frame) throw std::bad_alloc();
    tail.source_frame->linesize[0] = stride;
  }
  const size_t tail_rows = static_cast<size_t>(height - head_rows);
  tail.tail.resize(tail_rows == 0 ? 0 : tail_rows * stride + kScalerSourcePadding);
  tail.stride = stride;
  tail.bytes_per_pixel = bytes_per_pixel;
  tail.height = height;
  tail.head_rows = head_rows;
  tail.threads = threads > 1 ? threads : 1;
  tail.destination_height = shape.destination_height;
  if (exact_kernel_converts(shape)) {
    tail.exact = make_exact_bgra_to_i420(shape.source_width, shape.source_height);
  }
  return true;
}

ScalerPtr make_packed_scaler(const ScalerShape& shape, int threads) {
  if (threads <= 1) {
    return ScalerPtr(sws_getContext(shape.source_width, shape.source_height, shape.source_format,
                                    shape.destination_width, shape.destination_height,
                                    shape.destination_format, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr));
  }
  return ScalerPtr(make_threaded_scaler(
      shape.source_width, shape.source_height, shape.source_format, shape.destination_width,
      shape.destination_height, shape.destination_format, SWS_BILINEAR, threads));
}

int scale_packed_source(SwsContext* scaler, ScalerSourceTail& tail, const uint8_t* source,
                        uint8_t* const planes[], const int strides[]) {
  if (tail.exact) {
    convert_exact_bgra_to_i420(*tail.exact, source, planes, strides);
    return tail.destination_height;
  }
  if (tail.threads > 1) {
    AVFrame* in = tail.source_frame.get();
    AVFrame* out = tail.destination_frame.get();
    in->data[0] = const_cast<uint8_t*>(source);  // only read
    for (int p = 0; p < 4; ++p) {
      out->data[p] = planes[p];
      out->linesize[p] = strides[p];
    }
    const int result = sws_scale_frame(scaler, out, in);
    in->data[0] = nullptr;
    for (uint8_t*& plane : out->data) plane = nullptr;
    return result < 0 ? result : tail.destination_height;
  }

  // sws_scale reads four plane pointers and strides, whatever the format uses.
  const int stride = tail.stride;
  const int source_strides[4] = {stride, 0, 0, 0};
  const uint8_t* const head[4] = {source, nullptr, nullptr, nullptr};
  const int tail_rows = tail.height - tail.head_rows;
  if (tail_rows == 0)
    return sws_scale(scaler, head, source_strides, 0, tail.height, planes, strides);

  const size_t tail_bytes = static_cast<size_t>(tail_rows) * stride;
  uint8_t* copy = tail.tail.data();
  std::memcpy(copy, source + static_cast<size_t>(tail.head_rows) * stride, tail_bytes);
  const uint8_t* last_pixel = copy + tail_bytes - tail.bytes_per_pixel;
  for (size_t k = tail_bytes; k < tail.tail.size(); ++k) {
    copy[k] = last_pixel[(k - tail_bytes) % tail.bytes_per_pixel];
  }
  int rows = 0;
  if (tail.head_rows > 0) {
    rows = sws_scale(scaler, head, source_strides, 0, tail.head_rows, planes, strides);
    if (rows < 0) return rows;
  }
  const uint8_t* const rest[4] = {copy, nullptr, nullptr, nullptr};
  const int more =
      sws_scale(scaler, rest, source_strides, tail.head_rows, tail_rows, planes, strides);
  return more < 0 ? more : rows + more;
}

}  // namespace qc
