#include "convert/rgba32_to_i420_converter.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

namespace qc {

namespace {

using Layout = Rgba32ToI420Converter::SourceLayout;

// More than the scaler was seen to read past a row or write past a narrow
// row (32 and 14 bytes) on any of its code paths here.
constexpr int kSourcePadding = 64;
constexpr int kDestinationPadding = 64;
// Destinations narrower than this are written through padded planes.
constexpr int kNarrowDestination = 64;

bool even_and_positive(int value) {
  return value > 0 && (value & 1) == 0;
}

}  // namespace

std::unique_ptr<Rgba32ToI420Converter> open_rgba32_to_i420_converter(int source_width,
                                                                     int source_height,
                                                                     int destination_width,
                                                                     int destination_height) {
  if (!even_and_positive(source_width) || !even_and_positive(source_height) ||
      !even_and_positive(destination_width) || !even_and_positive(destination_height)) {
    return nullptr;
  }
  // The scaler takes the source stride as an int.
  if (source_width > (INT_MAX - kSourcePadding) / Layout::kBytesPerPixel) return nullptr;
  ScalerPtr scaler(sws_getContext(source_width, source_height, Layout::kAvFormat, destination_width,
                                  destination_height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                  nullptr, nullptr));
  if (!scaler) return nullptr;
  std::unique_ptr<Rgba32ToI420Converter> converter(new (std::nothrow) Rgba32ToI420Converter);
  if (!converter) return nullptr;  // the scaler is released on the way out
  converter->source_width = source_width;
  converter->source_height = source_height;
  converter->destination_width = destination_width;
  converter->destination_height = destination_height;
  converter->scaler = std::move(scaler);

  // Enough tail rows that a read running past any earlier row stays inside
  // the caller's buffer.
  const int stride = source_width * Layout::kBytesPerPixel;
  converter->tail_rows = std::min(source_height, (kSourcePadding + stride - 1) / stride);
  converter->source_tail.resize(static_cast<size_t>(converter->tail_rows) * stride +
                                kSourcePadding);
  if (destination_width < kNarrowDestination) {
    converter->padded_stride = destination_width + kDestinationPadding;
    converter->padded_planes.resize(static_cast<size_t>(converter->padded_stride) *
                                    destination_height * 2);  // Y, U, V
  }
  return converter;
}

void convert_bgra32_to_i420(Rgba32ToI420Converter& converter, const uint8_t* src_bgra32,
                            uint8_t* dst_i420) {
  if (!src_bgra32 || !dst_i420) return;
  const int dw = converter.destination_width, dh = converter.destination_height;
  const size_t luma_size = static_cast<size_t>(dw) * dh;
  uint8_t* const tight[3] = {dst_i420, dst_i420 + luma_size, dst_i420 + (luma_size * 5) / 4};
  const int tight_strides[3] = {dw, dw / 2, dw / 2};

  uint8_t* planes[3] = {tight[0], tight[1], tight[2]};
  int strides[3] = {tight_strides[0], tight_strides[1], tight_strides[2]};
  const bool narrow = !converter.padded_planes.empty();
  if (narrow) {
    // Three planes of padded_stride bytes per row, one after the other; the
    // padding of the last V row ends the buffer.
    const int s = converter.padded_stride;
    planes[0] = converter.padded_planes.data();
    planes[1] = planes[0] + static_cast<size_t>(s) * dh;
    planes[2] = planes[1] + static_cast<size_t>(s) * (dh / 2);
    strides[0] = strides[1] = strides[2] = s;
  }

  // Every row but the tail straight from the caller, the tail from the
  // padded copy (its padding repeats the last pixel).
  const int stride = converter.source_width * Layout::kBytesPerPixel;
  const int head_rows = converter.source_height - converter.tail_rows;
  const size_t tail_bytes = static_cast<size_t>(converter.tail_rows) * stride;
  uint8_t* tail = converter.source_tail.data();
  std::memcpy(tail, src_bgra32 + static_cast<size_t>(head_rows) * stride, tail_bytes);
  for (size_t k = tail_bytes; k < converter.source_tail.size(); ++k) {
    tail[k] = tail[tail_bytes - Layout::kBytesPerPixel + (k - tail_bytes) % Layout::kBytesPerPixel];
  }
  // The scaler's result is not reported: the conversion has no failure result.
  if (head_rows > 0) {
    const uint8_t* const head[1] = {src_bgra32};
    sws_scale(converter.scaler.get(), head, &stride, 0, head_rows, planes, strides);
  }
  const uint8_t* const tail_plane[1] = {tail};
  sws_scale(converter.scaler.get(), tail_plane, &stride, head_rows, converter.tail_rows, planes,
            strides);

  if (narrow) {
    for (int row = 0; row < dh; ++row) {
      std::memcpy(tight[0] + static_cast<size_t>(row) * dw,
                  planes[0] + static_cast<size_t>(row) * strides[0], dw);
    }
    for (int row = 0; row < dh / 2; ++row) {
      for (int p = 1; p < 3; ++p) {
        std::memcpy(tight[p] + static_cast<size_t>(row) * (dw / 2),
                    planes[p] + static_cast<size_t>(row) * strides[p], dw / 2);
      }
    }
  }
}

void close_rgba32_to_i420_converter(Rgba32ToI420Converter* converter) noexcept {
  if (!converter) return;
  converter->scaler.reset();
  delete converter;
}

}  // namespace qc
