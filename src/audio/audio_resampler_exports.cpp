/*
 * The C entry points of the 10 ms resampler, which pass an opaque handle to the C++ functions and
 * back. The handle is the resampler's address, valid until it is closed.
 */
#include "audio/audio_resampler.h"
#include "frame/export_guard.h"

namespace {

qc::AudioResampler* record_of(QcAudioResampler* handle) {
  return reinterpret_cast<qc::AudioResampler*>(handle);
}

}  // namespace

QC_API QcAudioResampler* AudioResamplerOpen(int32_t input_sample_rate, int32_t input_channels,
                                            int32_t input_bitNumber) {
  return qc::guarded<QcAudioResampler*>(nullptr, [&] {
    return reinterpret_cast<QcAudioResampler*>(
        qc::open_audio_resampler(input_sample_rate, input_channels, input_bitNumber));
  });
}

QC_API QcBool AudioResamplerAction10ms(QcAudioResampler* resampler, const uint8_t* input,
                                       int32_t input_offset, uint8_t* output) {
  return qc::guarded<QcBool>(0, [&] {
    if (!resampler) return qc::to_c_bool(false);
    // input_offset counts bytes, not samples, and output must have room for 320 bytes: 160 samples
    // of 2 bytes.
    return qc::to_c_bool(qc::resample_10ms(*record_of(resampler), input, input_offset, output));
  });
}

QC_API void AudioResamplerClose(QcAudioResampler* resampler) {
  qc::guarded_void([&] { qc::release_audio_resampler(record_of(resampler)); });
}
