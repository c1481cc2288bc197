/*
 * The C entry points of the codec. A handle is the record's own address under another type, so
 * each call casts it back and forwards to the C++ functions, inside a guard that is given null or
 * 0 as the value for failure. The caller owns the handle from open until close.
 */
#include "audio/audio_codec.h"
#include "frame/export_guard.h"

namespace {

qc::AudioCodec* record_of(QcAudioCodec* handle) {
  return reinterpret_cast<qc::AudioCodec*>(handle);
}
QcAudioCodec* handle_of(qc::AudioCodec* record) {
  return reinterpret_cast<QcAudioCodec*>(record);
}

}  // namespace

QC_API QcAudioCodec* AudioCodec_OpenEncoder(int32_t opus, int32_t sample_rate, int32_t channels,
                                            int32_t frame_samples) {
  return qc::guarded<QcAudioCodec*>(nullptr, [&] {
    // Zero selects AAC and any other value Opus.
    return handle_of(qc::open_audio_encoder(opus != 0, sample_rate, channels, frame_samples));
  });
}

QC_API QcAudioCodec* AudioCodec_OpenDecoder(int32_t opus, int32_t sample_rate, int32_t channels,
                                            int32_t frame_samples) {
  return qc::guarded<QcAudioCodec*>(nullptr, [&] {
    return handle_of(qc::open_audio_decoder(opus != 0, sample_rate, channels, frame_samples));
  });
}

QC_API QcBool AudioCodec_Encode(QcAudioCodec* codec, const uint8_t* pcm, int32_t byte_count,
                                uint8_t* output, int32_t* output_length) {
  return qc::guarded<QcBool>(0, [&] {
    // The null test must come before record_of's result is dereferenced, since audio_encode takes
    // a reference.
    if (!codec) return qc::to_c_bool(false);
    return qc::to_c_bool(
        qc::audio_encode(*record_of(codec), pcm, byte_count, output, output_length));
  });
}

QC_API QcBool AudioCodec_Decode(QcAudioCodec* codec, const uint8_t* packet, int32_t byte_count,
                                uint8_t* output, int32_t* output_length) {
  return qc::guarded<QcBool>(0, [&] {
    if (!codec) return qc::to_c_bool(false);
    // A result of 1 can come without samples: a byte_count of 0 returns it and leaves
    // output_length unwritten.
    return qc::to_c_bool(
        qc::audio_decode(*record_of(codec), packet, byte_count, output, output_length));
  });
}

QC_API void AudioCodec_CloseCodec(QcAudioCodec* codec) {
  // A null handle is harmless here, but the record is deleted, so the handle must not be used or
  // closed again.
  qc::guarded_void([&] { qc::release_audio_codec(record_of(codec)); });
}
