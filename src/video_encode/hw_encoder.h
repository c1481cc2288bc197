// The hardware-frame encoder: I420 frames uploaded into surfaces of FFmpeg's
// VAAPI device and encoded there by "h264_vaapi". Feeding a frame and
// collecting packets are separate calls.
#pragma once

#include <cstdint>

#include "frame/av_owned.h"

namespace qc {

struct HwEncoder {
  BufferRefPtr device;            // the VAAPI device
  CodecContextPtr codec_context;  // holds the hardware frames context
  FramePtr upload_frame;          // NV12 in system memory
  FramePtr hardware_frame;        // a surface of the frames pool
  PacketPtr packet;               // reused by every call
};

// The codec-context settings of the encoder (all but its frames context).
void configure_hw_encoder_context(AVCodecContext* context, int width, int height, int bit_rate,
                                  int frames_per_second);

// Null when the device, the encoder, its frames context or any frame cannot
// be made; the device and frames-context failures write one line each to
// standard error.
HwEncoder* open_hw_encoder(int width, int height, int bit_rate, int frames_per_second);

// Uploads one tightly packed I420 frame and sends it to the encoder.
bool hw_encode_i420(HwEncoder* encoder, const uint8_t* frame);

// At most one packet per call, under the packet output contract.
bool hw_get_encoded_frame(HwEncoder* encoder, uint8_t* packet, int32_t* packet_length);

void close_hw_encoder(HwEncoder* encoder) noexcept;

}  // namespace qc
