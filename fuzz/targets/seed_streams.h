// Real streams for seeds and tests: pictures through the library's own video
// encoder and JPEG images from FFmpeg's encoder.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace qc_fuzz {

// An I420 picture with a gradient that moves with the frame number.
std::vector<uint8_t> moving_picture(int width, int height, int frame);

// The packets of `frames` moving pictures through VideoEncoderOpen (codec 0
// H.264, 1 HEVC; 4:4:4 with full_chroma), the first one a key frame; empty
// when it cannot open.
std::vector<std::vector<uint8_t>> encoded_packets(int codec, int width, int height, int frames,
                                                  int gop, bool full_chroma = false);

// The packets of `frames` moving pictures through FFmpeg's libx264 (codec
// 0) or libx265 encoder straight, in `format` (AV_PIX_FMT_YUV420P10, ...)
// with the encoder's own options (`params`: x264-params or x265-params) and
// `full_range` signalled; empty when the encoder refuses.
std::vector<std::vector<uint8_t>> x26x_packets(int codec, int width, int height, int frames,
                                               AVPixelFormat format, const char* params,
                                               bool full_range = false);

// One JPEG image of the given planar format (AV_PIX_FMT_YUVJ420P, ...);
// empty when FFmpeg's encoder refuses it.
std::vector<uint8_t> jpeg_image(int width, int height, AVPixelFormat format, int shade);

}  // namespace qc_fuzz
