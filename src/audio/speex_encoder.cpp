/*
 * Opens a Speex encoder from a settings record, turns one PCM frame at a time into packed Speex
 * bytes, and frees it again. Opening picks the mode first, then makes the preprocessor and the
 * codec state. Encoding passes the frame through the preprocessor when noise suppression or voice
 * detection is on, converts it to float, and writes the packed bits to the caller's buffer. The
 * codec state carries history between frames, so one stream's frames must go through one encoder
 * in order.
 */
#include "audio/speex_encoder.h"

#include <memory>

#include "audio/speex_log.h"
#include "audio/speex_mode.h"
#include "platform/speex_hooks.h"

namespace qc {
namespace {

// Lets an early return in open_speex_encoder tear down a half-built encoder by the normal release
// path.
struct SpeexEncoderDeleter {
  void operator()(SpeexEncoder* encoder) const noexcept { release_speex_encoder(encoder); }
};

// The ctl call takes an untyped pointer, so the integer or float helper must match what the
// request reads.
void set_int(SpeexPreprocessState* state, int request, spx_int32_t value) noexcept {
  speex_preprocess_ctl(state, request, &value);
}
void set_float(SpeexPreprocessState* state, int request, float value) noexcept {
  speex_preprocess_ctl(state, request, &value);
}

// Groups in the order denoise, gain control, voice activity; a group that is
// off is left at the preprocessor's defaults (denoise on, AGC and VAD off).
void configure_preprocessor(SpeexPreprocessState* state, const SpeexEncoder& encoder) noexcept {
  if (encoder.denoise) {
    set_int(state, SPEEX_PREPROCESS_SET_DENOISE, 1);
    set_int(state, SPEEX_PREPROCESS_SET_DEREVERB, 0);
    set_float(state, SPEEX_PREPROCESS_SET_DEREVERB_DECAY, 0.0f);
    set_float(state, SPEEX_PREPROCESS_SET_DEREVERB_LEVEL, 0.0f);
  }
  if (encoder.agc) {
    set_int(state, SPEEX_PREPROCESS_SET_AGC, 1);
    set_float(state, SPEEX_PREPROCESS_SET_AGC_LEVEL, 16000.0f);
    set_int(state, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, 5);  // decibels
  }
  if (encoder.vad) {
    set_int(state, SPEEX_PREPROCESS_SET_VAD, 1);
    // After silence a frame needs 80 percent speech probability, but after speech only 65, so soft
    // word endings are kept.
    set_int(state, SPEEX_PREPROCESS_SET_PROB_START, 80);  // percent
    set_int(state, SPEEX_PREPROCESS_SET_PROB_CONTINUE, 65);
  }
}

}  // namespace

SpeexEncoder* open_speex_encoder(const SpeexEncoderSettings& settings) {
  // Connected before the first Speex call, so that messages from opening reach the log too.
  platform::connect_speex_hooks(qc_speex_log);
  const SpeexMode* mode = speex_mode_for(settings.sample_rate, settings.frame_size);
  if (!mode || settings.output_byte_limit <= 0) return nullptr;

  std::unique_ptr<SpeexEncoder, SpeexEncoderDeleter> encoder(new SpeexEncoder);
  encoder->frame_size = settings.frame_size;
  encoder->sample_rate = settings.sample_rate;
  encoder->output_byte_limit = settings.output_byte_limit;
  encoder->vad = settings.vad;
  encoder->denoise = settings.denoise;
  encoder->agc = settings.agc;
  encoder->quality = settings.quality;
  encoder->mode = *mode;

  encoder->preprocessor.reset(
      speex_preprocess_state_init(settings.frame_size, settings.sample_rate));
  if (!encoder->preprocessor) return nullptr;
  configure_preprocessor(encoder->preprocessor.get(), *encoder);

  encoder->samples.assign(static_cast<size_t>(settings.frame_size), 0.0f);
  encoder->state.reset(speex_encoder_init(&encoder->mode));
  if (!encoder->state) return nullptr;
  spx_int32_t quality = settings.quality;
  speex_encoder_ctl(encoder->state.get(), SPEEX_SET_QUALITY, &quality);
  encoder->bits.init();
  return encoder.release();
}

int speex_encode_frame(SpeexEncoder& encoder, int16_t* pcm, uint8_t* output) {
  if (!encoder.state || !pcm || !output) return 0;
  // Gain control alone never runs the preprocessor.
  if (encoder.vad || encoder.denoise) {
    // With voice detection off the preprocessor reports speech for every frame. A 0 leaves the
    // codec state as it was.
    if (speex_preprocess_run(encoder.preprocessor.get(), pcm) == 0) return 0;
  }
  // Only the type changes: -32768 becomes -32768.0f, because speex_encode expects the 16-bit
  // scale.
  for (int i = 0; i < encoder.frame_size; ++i) encoder.samples[i] = static_cast<float>(pcm[i]);
  // Without the reset this packet would follow the previous frame's bits.
  speex_bits_reset(&encoder.bits.bits);
  speex_encode(encoder.state.get(), encoder.samples.data(), &encoder.bits.bits);
  return speex_bits_write(&encoder.bits.bits, reinterpret_cast<char*>(output),
                          encoder.output_byte_limit);
}

void release_speex_encoder(SpeexEncoder* encoder) noexcept {
  if (!encoder) return;
  // The codec state goes while the mode copy it refers to still exists.
  encoder->state.reset();
  encoder->preprocessor.reset();
  encoder->bits.reset();
  encoder->samples.clear();
  delete encoder;
}

}  // namespace qc
