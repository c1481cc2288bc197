// Signals for the seed streams: a rising tone in every channel, as the
// interleaved 16-bit PCM the encoders take.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qc_fuzz {

inline std::vector<int16_t> chirp_pcm(int sample_rate, int channels, int samples) {
  std::vector<int16_t> pcm(static_cast<size_t>(samples) * static_cast<size_t>(channels));
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    const double phase = 2.0 * std::numbers::pi * (300.0 * t + 1500.0 * t * t);
    for (int c = 0; c < channels; ++c) {
      pcm[static_cast<size_t>(i * channels + c)] =
          static_cast<int16_t>(8000.0 * std::sin(phase + c));
    }
  }
  return pcm;
}

}  // namespace qc_fuzz
