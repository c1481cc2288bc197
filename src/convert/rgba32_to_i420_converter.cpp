#include "convert/rgba32_to_i420_converter.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace qc {

namespace {

using Layout = Rgba32ToI420Converter::SourceLayout;

// More than the scaler was seen to write past a narrow row (14 bytes) on any
// of its code paths here.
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
  const ScalerShape shape{source_width,      source_height,      Layout::kAvFormat,
                          destination_width, destination_height, AV_PIX_FMT_YUV420P};
  // Refused when a row with its padding does not fit the scaler's int stride.
  PackedSourceScaler scaler;
  if (!make_packed_source_scaler(scaler, shape)) return nullptr;
  std::unique_ptr<Rgba32ToI420Converter> converter(new (std::nothrow) Rgba32ToI420Converter);
  if (!converter) return nullptr;  // the scaler is released on the way out
  converter->source_width = source_width;
  converter->source_height = source_height;
  converter->destination_width = destination_width;
  converter->destination_height = destination_height;
  converter->scaler = std::move(scaler);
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

  // sws_scale reads four plane pointers and strides, whatever the format uses.
  uint8_t* planes[4] = {tight[0], tight[1], tight[2], nullptr};
  int strides[4] = {tight_strides[0], tight_strides[1], tight_strides[2], 0};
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

  // The scaler's result is not reported: the conversion has no failure result.
  scale_packed_source(converter.scaler, src_bgra32, planes, strides);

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
  converter->scaler = PackedSourceScaler{};
  delete converter;
}

}  // namespace qc
