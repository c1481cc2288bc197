#include "convert/packed_source_scaler.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "convert/cpu_features.h"

extern "C" {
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

bool exact_kernel_converts(const ScalerShape& shape) {
  return shape.source_format == AV_PIX_FMT_BGRA && shape.destination_format == AV_PIX_FMT_YUV420P &&
         !resizes(shape) && shape.source_width > 0 && shape.source_height > 0 &&
         (shape.source_width & 1) == 0 && (shape.source_height & 1) == 0 &&
         exact_bgra_to_i420_proven();
}

// The rows the scaler reads straight from the caller, maybe all or none; the
// others come from the tail copy.
int head_rows(const ScalerShape& shape, int bytes_per_pixel) {
  const int width = shape.source_width, height = shape.source_height;
  if (!reads_past_rows(bytes_per_pixel, width)) return height;
  if (resizes(shape)) return 0;
  const int stride = width * bytes_per_pixel;
  if (converts_in_one_call(shape)) return 2 * stride >= kScalerSourcePadding ? height : 0;
  // Enough tail rows that a read running past any earlier row stays inside
  // the caller's buffer.
  const int needed = (kScalerSourcePadding + stride - 1) / stride;
  return height > needed ? height - needed : 0;
}

ScalerPtr make_scaler(const ScalerShape& shape, int threads) {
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

}  // namespace

int scaler_threads(const ScalerShape& shape) {
  if (exact_kernel_converts(shape)) return 1;
  const int bytes_per_pixel = packed_bytes_per_pixel(shape.source_format);
  if (bytes_per_pixel == 0 || reads_past_rows(bytes_per_pixel, shape.source_width)) return 1;
  if (shape.destination_width <= 0 || shape.destination_width % 64 != 0) return 1;
  const int by_rows = shape.destination_height / kRowsPerThread;
  return std::clamp(std::min(usable_cores(), by_rows), 1, kMaxThreads);
}

bool make_packed_source_scaler(PackedSourceScaler& scaler, const ScalerShape& shape) {
  scaler = PackedSourceScaler{};
  const int width = shape.source_width, height = shape.source_height;
  if (width <= 0 || height <= 0) return false;
  const int bytes_per_pixel = packed_bytes_per_pixel(shape.source_format);
  if (bytes_per_pixel == 0) return false;
  if (width > (INT_MAX - kScalerSourcePadding) / bytes_per_pixel) return false;
  PackedSourceScaler made;
  made.shape = shape;
  if (exact_kernel_converts(shape)) {
    made.exact = make_exact_bgra_to_i420(width, height);
  }
  if (!made.exact) {
    made.threads = scaler_threads(shape);
    const int head = head_rows(shape, bytes_per_pixel);
    // Threads take the whole source in one call, so it must come from the caller.
    if (made.threads > 1 && head != height) return false;
    if (made.threads > 1 && !make_borrowing_frames(made.frames)) throw std::bad_alloc();
    const size_t tail_rows = static_cast<size_t>(height - head);
    const size_t stride = static_cast<size_t>(width) * bytes_per_pixel;
    made.tail.resize(tail_rows == 0 ? 0 : tail_rows * stride + kScalerSourcePadding);
    made.scaler = make_scaler(shape, made.threads);
    if (!made.scaler) return false;
  }
  scaler = std::move(made);
  return true;
}

int scale_packed_source(PackedSourceScaler& scaler, const uint8_t* source, uint8_t* const planes[],
                        const int strides[]) {
  const ScalerShape& shape = scaler.shape;
  if (scaler.exact) {
    convert_exact_bgra_to_i420(*scaler.exact, source, planes, strides);
    return shape.destination_height;
  }
  const int bytes_per_pixel = packed_bytes_per_pixel(shape.source_format);
  // sws_scale reads four plane pointers and strides, whatever the format uses.
  const int stride = shape.source_width * bytes_per_pixel;
  const int source_strides[4] = {stride, 0, 0, 0};
  const uint8_t* const head[4] = {source, nullptr, nullptr, nullptr};
  if (scaler.threads > 1) {
    const int result = scale_planes(
        scaler.frames, scaler.scaler.get(),
        {shape.source_format, shape.source_width, shape.source_height, head, source_strides},
        {shape.destination_format, shape.destination_width, shape.destination_height, planes,
         strides});
    return result < 0 ? result : shape.destination_height;
  }

  const int height = shape.source_height;
  const int head_count = head_rows(shape, bytes_per_pixel);
  const int tail_rows = height - head_count;
  if (tail_rows == 0)
    return sws_scale(scaler.scaler.get(), head, source_strides, 0, height, planes, strides);

  const size_t tail_bytes = static_cast<size_t>(tail_rows) * stride;
  uint8_t* copy = scaler.tail.data();
  std::memcpy(copy, source + static_cast<size_t>(head_count) * stride, tail_bytes);
  const uint8_t* last_pixel = copy + tail_bytes - bytes_per_pixel;
  for (size_t k = tail_bytes; k < scaler.tail.size(); ++k) {
    copy[k] = last_pixel[(k - tail_bytes) % bytes_per_pixel];
  }
  int rows = 0;
  if (head_count > 0) {
    rows = sws_scale(scaler.scaler.get(), head, source_strides, 0, head_count, planes, strides);
    if (rows < 0) return rows;
  }
  const uint8_t* const rest[4] = {copy, nullptr, nullptr, nullptr};
  const int more =
      sws_scale(scaler.scaler.get(), rest, source_strides, head_count, tail_rows, planes, strides);
  return more < 0 ? more : rows + more;
}

}  // namespace qc
