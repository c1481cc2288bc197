// The Speex voice decoder, with perceptual enhancement on.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/speex_owned.h"

namespace qc {

struct SpeexDecoder {
  int frame_size = 0;
  int sample_rate = 0;  // read by the mode rule only
  SpeexMode mode{};     // the decoder state refers to this copy
  SpeexDecoderStatePtr state;
  std::vector<float> samples;  // the decoded frame
  SpeexBitBuffer bits;
};

// Null when the frame size does not fit the mode rule or a Speex object
// cannot be made.
SpeexDecoder* open_speex_decoder(int sample_rate, int frame_size);

// Decodes the packet's first frame into frame_size samples and returns
// frame_size; 0 for null pointers or a negative byte count.
int speex_decode_frame(SpeexDecoder& decoder, const uint8_t* data, int byte_count, int16_t* pcm);

void release_speex_decoder(SpeexDecoder* decoder) noexcept;

// Truncates toward zero and saturates at the 16-bit limits.
int16_t speex_sample_to_int16(float value) noexcept;

}  // namespace qc
