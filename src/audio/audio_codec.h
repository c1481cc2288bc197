// The AAC/Opus codec object: one record for an encoder or a decoder, with
// libswresample converting between the caller's interleaved 16-bit PCM and
// the sample format the codec works in.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/av_owned.h"

namespace qc {

struct AudioCodec {
  bool encoder = false;
  int sample_rate = 0;
  int channels = 0;
  int frame_samples = 0;      // samples per channel in one call's block
  int pcm_block_bytes = 0;    // channels * frame_samples * 2
  int float_block_bytes = 0;  // channels * frame_samples * 4: the decoder's packet limit
  int max_packet_bytes = 0;   // encoder: the largest packet the caller's buffer must hold
  AVCodecID codec_id = AV_CODEC_ID_NONE;
  AVSampleFormat codec_format = AV_SAMPLE_FMT_NONE;  // what the codec takes or gives

  FramePtr frame;    // encoder: the frame sent by every call; decoder: receives frames
  PacketPtr packet;  // encoder: receives packets; decoder: the packet sent by every call
  SwrPtr converter;
  std::vector<uint8_t> packet_input;  // decoder: the caller's packet, with FFmpeg's padding
  const AVCodec* codec = nullptr;
  CodecContextPtr context;
};

// Frame-sample rule at open: AAC takes exactly 1024, Opus a frame duration
// libopus codes, at most 960 samples to encode and 5760 (120 ms at 48000 Hz)
// to decode.
bool audio_frame_samples_allowed(bool encoder, bool opus, int sample_rate,
                                 int frame_samples) noexcept;

// Both return null on any failure, having released what they made.
AudioCodec* open_audio_encoder(bool opus, int sample_rate, int channels, int frame_samples);
AudioCodec* open_audio_decoder(bool opus, int sample_rate, int channels, int frame_samples);

// One block in, at most one packet out (and the reverse). The output length is
// written only when something comes out.
bool audio_encode(AudioCodec& codec, const uint8_t* pcm, int byte_count, uint8_t* output,
                  int32_t* output_length);
bool audio_decode(AudioCodec& codec, const uint8_t* packet, int byte_count, uint8_t* output,
                  int32_t* output_length);

// Releases everything the record owns and then the record; null does nothing.
void release_audio_codec(AudioCodec* codec) noexcept;

}  // namespace qc
