// Real streams for the decoder tests, made at test time: H.264 and HEVC
// packets from libx264/libx265 or the ffmpeg tool, JPEG images from FFmpeg's
// MJPEG encoder, and the measurements the tests compare them by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "frame/av_owned.h"

namespace qc_test {

using Bytes = std::vector<uint8_t>;

// A B, G, R picture of known colours: red, green, blue and white quadrants
// with a grey ramp across the middle band that moves with frame_index.
Bytes make_bgr24_picture(int width, int height, int frame_index);

// The colour each quadrant of make_bgr24_picture holds, in B, G, R order, by
// quadrant: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
struct Bgr {
  uint8_t b, g, r;
};
Bgr quadrant_colour(int quadrant);

struct VideoSettings {
  std::string encoder = "libx264";  // or "libx265"
  int width = 320;
  int height = 240;
  int frames = 6;
  int max_b_frames = 0;  // above 0 the encoder reorders pictures
  int crf = 18;
  AVPixelFormat pixel_format = AV_PIX_FMT_YUV420P;  // or AV_PIX_FMT_YUV444P
  std::vector<int> key_frames;  // frames made IDR pictures, with their parameter sets
  // The colour description written into the stream; the pictures are
  // converted from B, G, R with the same matrix and range, so that a decoder
  // that honours the description gives the source colours back.
  AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange color_range = AVCOL_RANGE_UNSPECIFIED;
};

// Whether this FFmpeg's encoder of that name opens for pictures of that
// format (the self-contained codec stacks build x264 and x265 for 8-bit
// samples only).
bool encoder_takes(const std::string& encoder, AVPixelFormat format);

// Encodes make_bgr24_picture frames 0 .. frames-1: one Annex B packet per
// picture, parameter sets in front of the first.
std::vector<Bytes> encode_video(const VideoSettings& settings);

// Runs the ffmpeg tool on its test source and splits its raw output into
// packets, one access unit each. `codec_args` are the tool's encoder options
// (e.g. "-c:v libx264 -bf 0"); `hevc` picks the parser.
std::vector<Bytes> ffmpeg_tool_packets(const std::string& size, int frames,
                                       const std::string& codec_args, bool hevc);

// One JPEG image of the ffmpeg tool's test source in `pix_fmt` (e.g. "yuvj422p").
Bytes ffmpeg_tool_jpeg(const std::string& size, const std::string& pix_fmt);

// Splits the first packet of a stream into its leading parameter sets (SPS
// and PPS, and VPS for HEVC) and everything after them.
void split_parameter_sets(const Bytes& packet, bool hevc, Bytes* parameter_sets, Bytes* rest);

// One JPEG image of make_bgr24_picture(width, height, 0) in `format`: a full
// range YUVJ format, or a plain YUV one for a limited-range image.
Bytes encode_jpeg(int width, int height, AVPixelFormat format);

// One flat mid-grey 4:2:0 JPEG image, cheap to make at any size.
Bytes encode_grey_jpeg(int width, int height);

// An image decoded by FFmpeg directly, its planes without row padding.
struct Planes {
  int width = 0;
  int height = 0;
  int format = AV_PIX_FMT_NONE;
  Bytes plane[3];
  int plane_width[3] = {};
  int plane_height[3] = {};
  qc::FramePtr frame;  // as decoded
};
Planes reference_decode_jpeg(const Bytes& jpeg);

// The picture converted to B, G, R(, A) by swscale driven directly.
Bytes reference_packed(const Planes& planes, bool four_bytes);

// The largest difference between two byte runs.
int largest_difference(const uint8_t* a, const uint8_t* b, size_t count);

// Peak signal-to-noise ratio in dB over `count` bytes (99 when identical).
double psnr(const uint8_t* a, const uint8_t* b, size_t count);

// The same over the B, G, R bytes of a B, G, R, A picture against a B, G, R one.
double psnr_bgra_against_bgr(const uint8_t* bgra, const uint8_t* bgr, size_t pixels);

}  // namespace qc_test
