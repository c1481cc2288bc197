// The 10 ms resampler: blocks of any rate, channel count and 16-bit or float
// samples become 160 samples of 16 kHz mono 16-bit PCM.
#pragma once

#include <cstdint>

#include "frame/av_owned.h"

namespace qc {

constexpr int kResamplerOutputSamples = 160;  // 10 ms at 16000 Hz
constexpr int kResamplerOutputRate = 16000;
// The highest rate audio devices deliver. Far above it the converter's
// filter bank grows to hundreds of megabytes (400 MB near INT_MAX).
constexpr int kResamplerMaxInputRate = 768000;

struct AudioResampler {
  SwrPtr converter;
  int input_sample_rate = 0;  // input_sample_rate / 100 samples per channel per block
  int16_t last_sample = 0;    // the end of the previous block, silence before the first
};

// Null on failure; the failures named by the interface are reported on
// standard error, one line each. The converter takes each block as exactly
// 10 ms, so at a rate that is not a multiple of 100 (11025, 22050 Hz) the
// pitch falls by the factor (rate / 100 * 100) / rate, at most 0.23% above
// 10 kHz, and every block yields 160 samples. Rates below 100 Hz have no
// block and are refused, as are rates above kResamplerMaxInputRate.
AudioResampler* open_audio_resampler(int input_sample_rate, int input_channels,
                                     int input_bit_number);

// Writes all 160 output samples. The converter holds back its filter's delay
// at the start of the stream, which therefore begins with that many samples
// of silence.
bool resample_10ms(AudioResampler& resampler, const uint8_t* input, int input_offset,
                   uint8_t* output);

// Releases the converter and the record; null does nothing.
void release_audio_resampler(AudioResampler* resampler) noexcept;

}  // namespace qc
