// The packed RGB byte orders of the library, one type per order.
//
// The table-driven converters read and write R first; every path through
// FFmpeg's scaler and the screen capture use B first. The same bytes are
// different colours in the two, so kernels are instantiated per layout type
// (never per byte count) and the FFmpeg format of a scaler path comes from
// the same type as its byte offsets.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace qc {

// R first: YUV420PtoRGBA32, ConvertYUY2to*, RGB24toYUV420P, RGBA32toYUV420P.
struct Rgb24 {
  static constexpr int kBytesPerPixel = 3;
  static constexpr int kRed = 0, kGreen = 1, kBlue = 2;
  static constexpr int kAlpha = -1;  // none
  static constexpr AVPixelFormat kAvFormat = AV_PIX_FMT_RGB24;
};
struct Rgba32 {
  static constexpr int kBytesPerPixel = 4;
  static constexpr int kRed = 0, kGreen = 1, kBlue = 2;
  static constexpr int kAlpha = 3;
  static constexpr AVPixelFormat kAvFormat = AV_PIX_FMT_RGBA;
};

// B first: the scaler paths (the RGBA32 to I420 converter, the encoder's
// packed inputs, the decoders' packed outputs) and the screen capture.
struct Bgr24 {
  static constexpr int kBytesPerPixel = 3;
  static constexpr int kRed = 2, kGreen = 1, kBlue = 0;
  static constexpr int kAlpha = -1;
  static constexpr AVPixelFormat kAvFormat = AV_PIX_FMT_BGR24;
};
struct Bgra32 {
  static constexpr int kBytesPerPixel = 4;
  static constexpr int kRed = 2, kGreen = 1, kBlue = 0;
  static constexpr int kAlpha = 3;
  static constexpr AVPixelFormat kAvFormat = AV_PIX_FMT_BGRA;
};

// Writes one opaque pixel (alpha 255 where the layout has it).
template <typename Layout>
inline void store_pixel(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b) {
  pixel[Layout::kRed] = r;
  pixel[Layout::kGreen] = g;
  pixel[Layout::kBlue] = b;
  if constexpr (Layout::kAlpha >= 0) pixel[Layout::kAlpha] = 255;
}

}  // namespace qc
