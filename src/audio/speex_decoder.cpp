#include "audio/speex_decoder.h"

#include <memory>

#include "audio/speex_log.h"
#include "audio/speex_mode.h"
#include "platform/speex_hooks.h"

// libspeex prints its own warnings and notifications to standard error, one
// line each ("warning: ...", "notification: ..."); its 1.2 interface has no
// hook to send them elsewhere, so none is set.

namespace qc {
namespace {

struct SpeexDecoderDeleter {
  void operator()(SpeexDecoder* decoder) const noexcept { release_speex_decoder(decoder); }
};

}  // namespace

int16_t speex_sample_to_int16(float value) noexcept {
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  if (value != value) return 0;  // NaN from a damaged stream
  return static_cast<int16_t>(value);
}

SpeexDecoder* open_speex_decoder(int sample_rate, int frame_size) {
  platform::connect_speex_hooks(qc_speex_log);
  const SpeexMode* mode = speex_mode_for(sample_rate, frame_size);
  if (!mode) return nullptr;

  std::unique_ptr<SpeexDecoder, SpeexDecoderDeleter> decoder(new SpeexDecoder);
  decoder->frame_size = frame_size;
  decoder->sample_rate = sample_rate;
  decoder->samples.assign(static_cast<size_t>(frame_size), 0.0f);
  decoder->mode = *mode;
  decoder->state.reset(speex_decoder_init(&decoder->mode));
  if (!decoder->state) return nullptr;
  spx_int32_t enhance = 1;
  speex_decoder_ctl(decoder->state.get(), SPEEX_SET_ENH, &enhance);
  decoder->bits.init();
  return decoder.release();
}

int speex_decode_frame(SpeexDecoder& decoder, const uint8_t* data, int byte_count, int16_t* pcm) {
  if (!decoder.state || !pcm || byte_count < 0 || (!data && byte_count > 0)) return 0;
  // speex_bits_read_from takes a non-const buffer but only reads it.
  speex_bits_read_from(&decoder.bits.bits, reinterpret_cast<char*>(const_cast<uint8_t*>(data)),
                       byte_count);
  // A damaged frame still yields frame_size samples: whatever the decoder
  // left in the buffer.
  speex_decode(decoder.state.get(), &decoder.bits.bits, decoder.samples.data());
  for (int i = 0; i < decoder.frame_size; ++i) pcm[i] = speex_sample_to_int16(decoder.samples[i]);
  return decoder.frame_size;
}

void release_speex_decoder(SpeexDecoder* decoder) noexcept {
  if (!decoder) return;
  decoder->state.reset();
  decoder->bits.reset();
  decoder->samples.clear();
  delete decoder;
}

}  // namespace qc
