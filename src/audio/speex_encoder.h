// The Speex voice encoder: the preprocessor (noise suppression, gain control,
// voice-activity detection) and a narrowband or wideband encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/speex_owned.h"

namespace qc {

struct SpeexEncoderSettings {
  int sample_rate = 0;
  int frame_size = 0;
  int output_byte_limit = 0;
  int quality = 0;
  bool vad = false;
  bool denoise = false;
  bool agc = false;
};

struct SpeexEncoder {
  int frame_size = 0;
  int sample_rate = 0;
  int output_byte_limit = 0;
  bool vad = false;
  bool denoise = false;
  bool agc = false;
  SpeexMode mode{};  // the encoder state refers to this copy
  int quality = 0;
  SpeexPreprocessPtr preprocessor;  // made whatever the flags
  SpeexEncoderStatePtr state;
  std::vector<float> samples;  // the frame handed to the encoder
  SpeexBitBuffer bits;
};

// Null when the settings are refused or a Speex object cannot be made.
SpeexEncoder* open_speex_encoder(const SpeexEncoderSettings& settings);

// Bytes written (at most the output byte limit), or 0 when the VAD finds no
// speech. The PCM frame is rewritten in place when the preprocessor runs.
int speex_encode_frame(SpeexEncoder& encoder, int16_t* pcm, uint8_t* output);

void release_speex_encoder(SpeexEncoder* encoder) noexcept;

}  // namespace qc
