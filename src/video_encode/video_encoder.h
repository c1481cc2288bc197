// The video encoder: one FFmpeg H.264 or HEVC encoder, software (x264/x265,
// tuned for zero latency) or a vendor hardware encoder chosen by GpuVendor
// code, fed one frame per call with at most one packet out per call.
#pragma once

#include <cstdint>

#include "convert/packed_source_scaler.h"
#include "frame/av_owned.h"

namespace qc {

// The record behind a VideoEncoder handle.
struct VideoEncoder {
  CodecContextPtr codec_context;
  // The conversion of packed frames into the working frame, made at the
  // first packed frame and remade for a frame of the other layout (its
  // shape's source format), so that none is read with the wrong row size.
  PackedSourceScaler packed_scaler;
  FramePtr working_frame;  // the encoder's input
  PacketPtr packet;        // reused by every call
  bool closed = false;     // set when release begins; work calls then return false
  int pixel_format = AV_PIX_FMT_NONE;
  bool hardware = false;
  int vendor = 0;  // GpuVendor code given at opening
  int codec = 0;   // 0 is H.264, any other value HEVC
  // The opening arguments a hardware restart configures its new context from
  // (gop_size as applied: 90 for the AMD encoders).
  int width = 0;
  int height = 0;
  int frames_per_second = 0;
  int gop_size = 0;
  int quality = 0;
};

struct VideoEncoderConfig {
  bool full_chroma = false;  // software only: 4:4:4 input instead of 4:2:0
  int vendor = 0;            // GpuVendor code; 2, 3 and 4 choose hardware
  int codec = 0;             // 0 is H.264, any other value HEVC
  int width = 0;
  int height = 0;
  int frames_per_second = 0;
  int gop_size = 0;
  int quality = 0;  // 0 (best) to 51
};

// 245760 bit/s for 320x240 at quality 0, linear in the pixel count and in
// (52 - quality), computed in single precision and truncated.
int64_t encoder_bit_rate(int width, int height, int quality);

// The largest power of two, at most 64, that divides width / 2: allocating
// the input frame with it makes every line size equal the plane's width.
int encoder_frame_alignment(int width);

// Opens an encoder; null when no encoder is found, it refuses to open or an
// allocation fails (everything made is released then).
VideoEncoder* open_video_encoder(const VideoEncoderConfig& config);

// Encodes one packed frame: B, G, R (3 bytes per pixel) or B, G, R, A (4).
bool encode_packed_frame(VideoEncoder* encoder, const uint8_t* frame, int bytes_per_pixel,
                         bool key_frame, uint8_t* packet, int32_t* packet_length);

// Encodes one I420 frame of the encoder's size.
bool encode_i420_frame(VideoEncoder* encoder, const uint8_t* frame, bool key_frame, uint8_t* packet,
                       int32_t* packet_length);

// The packet bound that holds for this encoder (see video_packet_bound).
int64_t encoder_packet_bound(const VideoEncoder* encoder);

// Releases the working frame, the packet, the codec context and the scaler,
// in that order, then the record. A null record does nothing.
void release_video_encoder(VideoEncoder* encoder) noexcept;

}  // namespace qc
