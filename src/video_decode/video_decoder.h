// The plain video decoder: H.264 or HEVC packets to packed B, G, R(, A)
// pictures through a software or vendor FFmpeg decoder.
#pragma once

#include <cstdint>

#include "frame/av_owned.h"
#include "video_decode/picture_scaler.h"

namespace qc {

// The record behind a plain VideoDecoder.
struct VideoDecoder {
  CodecContextPtr codec_context;
  FramePtr working_frame;  // receives each decoded picture
  PacketPtr packet;        // reused by every call, pointing at the caller's bytes
  PictureScaler scaler;    // made at the first picture delivered
  bool closed = false;     // set when release begins; decode calls then return false
};

// Pictures above this many pixels (the largest frame of H.264 and HEVC level
// 6.2) are refused, which bounds what one call can write.
inline constexpr int64_t kMaxDecodedPixels = 35651584;

// The decoder for a GpuVendor code and codec selector (0 H.264, any other
// HEVC): "h264_qsv"/"hevc_qsv" for 3, "h264_cuvid"/"hevc_cuvid" for 2, none
// for 4, FFmpeg's default decoder otherwise. Null when the build lacks it.
const AVCodec* find_video_decoder(int vendor, int codec);

// Opens a plain decoder; null on any failure, with everything made released.
VideoDecoder* open_video_decoder(int vendor, int codec, int thread_count, int width, int height);

// Sends one packet and converts at most one picture into `picture` with 3
// (B, G, R) or 4 (B, G, R, A) bytes per pixel.
bool video_decode(VideoDecoder* decoder, const uint8_t* packet, int packet_length, uint8_t* picture,
                  int32_t* picture_length, int bytes_per_pixel);

// Releases the working frame, the packet, the codec context and the scaler,
// in that order, then the record. A null record does nothing.
void release_video_decoder(VideoDecoder* decoder) noexcept;

}  // namespace qc
