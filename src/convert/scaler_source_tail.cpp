#include "convert/scaler_source_tail.h"

#include <climits>
#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace qc {

namespace {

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

}  // namespace

bool make_scaler_source_tail(ScalerSourceTail& tail, const ScalerShape& shape) {
  tail = ScalerSourceTail{};
  const int width = shape.source_width, height = shape.source_height;
  if (width <= 0 || height <= 0) return false;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(shape.source_format);
  if (!descriptor || descriptor->nb_components < 3 ||
      (descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) || !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
    return false;
  }
  const int bytes_per_pixel = av_get_padded_bits_per_pixel(descriptor) / 8;
  if (width > (INT_MAX - kScalerSourcePadding) / bytes_per_pixel) return false;
  const int stride = width * bytes_per_pixel;
  // Enough tail rows that a read running past any earlier row stays inside
  // the caller's buffer.
  const int needed = (kScalerSourcePadding + stride - 1) / stride;
  int head_rows = height > needed ? height - needed : 0;
  if (converts_in_one_call(shape)) head_rows = 2 * stride >= kScalerSourcePadding ? height : 0;
  const size_t tail_rows = static_cast<size_t>(height - head_rows);
  tail.tail.resize(tail_rows == 0 ? 0 : tail_rows * stride + kScalerSourcePadding);
  tail.stride = stride;
  tail.bytes_per_pixel = bytes_per_pixel;
  tail.height = height;
  tail.head_rows = head_rows;
  return true;
}

int scale_packed_source(SwsContext* scaler, ScalerSourceTail& tail, const uint8_t* source,
                        uint8_t* const planes[], const int strides[]) {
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
