#include "convert/rgba32_to_i420_converter.h"

#include <climits>
#include <cstddef>
#include <new>

namespace qc {

std::unique_ptr<Rgba32ToI420Converter> open_rgba32_to_i420_converter(int source_width,
                                                                     int source_height,
                                                                     int destination_width,
                                                                     int destination_height) {
  using Layout = Rgba32ToI420Converter::SourceLayout;
  // Sizes the scaler would refuse anyway are refused here without its log line.
  if (source_width <= 0 || source_height <= 0 || destination_width <= 0 || destination_height <= 0)
    return nullptr;
  if ((destination_width | destination_height) & 1) return nullptr;
  // The scaler takes the source stride as an int.
  if (source_width > INT_MAX / Layout::kBytesPerPixel) return nullptr;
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
  return converter;
}

void convert_bgra32_to_i420(const Rgba32ToI420Converter& converter, const uint8_t* src_bgra32,
                            uint8_t* dst_i420) {
  using Layout = Rgba32ToI420Converter::SourceLayout;
  if (!src_bgra32 || !dst_i420) return;
  const size_t w = static_cast<size_t>(converter.destination_width);
  const size_t h = static_cast<size_t>(converter.destination_height);
  const uint8_t* const src_planes[1] = {src_bgra32};
  const int src_strides[1] = {converter.source_width * Layout::kBytesPerPixel};
  uint8_t* const dst_planes[3] = {dst_i420, dst_i420 + w * h, dst_i420 + (w * h * 5) / 4};
  const int chroma_stride = converter.destination_width / 2;
  const int dst_strides[3] = {converter.destination_width, chroma_stride, chroma_stride};
  // The scaler's result is not reported: the conversion has no failure result.
  sws_scale(converter.scaler.get(), src_planes, src_strides, 0, converter.source_height, dst_planes,
            dst_strides);
}

void close_rgba32_to_i420_converter(Rgba32ToI420Converter* converter) noexcept {
  if (!converter) return;
  converter->scaler.reset();
  delete converter;
}

}  // namespace qc
