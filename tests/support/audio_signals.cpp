/*
 * Builds repeatable test signals as doubles and converts them to and from PCM. Generators compute
 * samples from the index or from a seeded random engine, so equal arguments give equal signals
 * within one build. The byte conversions go through the typed ones, which keeps scaling and
 * clipping in to_s16 and from_s16. Multichannel data is made with interleave and taken apart with
 * channel_of.
 */
#include "support/audio_signals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace qc_test {

Signal sine(int sample_rate, double frequency, double amplitude, size_t samples, double phase) {
  Signal out(samples);
  const double step = 2.0 * std::numbers::pi * frequency / sample_rate;
  // Taking the phase from the index, instead of adding step repeatedly, keeps rounding errors from
  // building up over long signals.
  for (size_t i = 0; i < samples; ++i) out[i] = amplitude * std::sin(step * double(i) + phase);
  return out;
}

Signal chirp(int sample_rate, double start_frequency, double end_frequency, double amplitude,
             size_t samples) {
  Signal out(samples);
  const double duration = double(samples) / sample_rate;
  const double rate = (end_frequency - start_frequency) / duration;
  for (size_t i = 0; i < samples; ++i) {
    const double t = double(i) / sample_rate;
    // The phase is the integral of the frequency, hence the factor 0.5. From 100 to 1100 Hz over 2
    // s the rate is 500 Hz per second, so the tone passes 600 Hz at 1 s.
    out[i] =
        amplitude * std::sin(2.0 * std::numbers::pi * (start_frequency * t + 0.5 * rate * t * t));
  }
  return out;
}

Signal silence(size_t samples) {
  return Signal(samples, 0.0);
}

Signal speech_like_bursts(int sample_rate, size_t samples, double amplitude, int burst_ms,
                          int gap_ms, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  // Two one-pole filters make a band pass: high pass near 200 Hz, low pass
  // near 3.4 kHz.
  const double high = std::exp(-2.0 * std::numbers::pi * 200.0 / sample_rate);
  const double low = std::exp(-2.0 * std::numbers::pi * 3400.0 / sample_rate);
  const size_t burst = size_t(sample_rate) * burst_ms / 1000;
  // At 48000 Hz, a 200 ms burst and a 100 ms gap give 9600 and 14400 samples. The period must not
  // be zero, since the loop takes a remainder by it.
  const size_t period = burst + size_t(sample_rate) * gap_ms / 1000;
  Signal out(samples);
  double low_state = 0.0, high_state = 0.0, previous = 0.0;
  for (size_t i = 0; i < samples; ++i) {
    // Noise is drawn and filtered during gaps too, so the underlying noise does not depend on the
    // burst timing.
    const double x = gauss(random);
    low_state = (1.0 - low) * x + low * low_state;
    // The high pass reacts to the change in low_state, so previous may be updated only after this
    // line.
    high_state = high * (high_state + low_state - previous);
    previous = low_state;
    const size_t in_period = i % period;
    double envelope = 0.0;
    if (in_period < burst) {
      // A raised-cosine syllable envelope.
      envelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(in_period) / double(burst));
    }
    // The noise is Gaussian, so amplitude scales the level and is not a limit on the peaks.
    out[i] = amplitude * 3.0 * envelope * high_state;
  }
  return out;
}

Signal white_noise(size_t samples, double rms, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, rms);
  Signal out(samples);
  for (auto& v : out) v = gauss(random);
  return out;
}

Signal concat(const Signal& a, const Signal& b) {
  Signal out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Signal interleave(const std::vector<Signal>& channels) {
  const size_t count = channels.size();
  const size_t frames = channels.empty() ? 0 : channels[0].size();
  Signal out(count * frames);
  for (size_t c = 0; c < count; ++c) {
    for (size_t i = 0; i < frames; ++i) out[i * count + c] = channels[c][i];
  }
  return out;
}

Signal channel_of(const Signal& interleaved, int channels, int channel) {
  // The division drops an incomplete last frame, which keeps the index below in range.
  Signal out(interleaved.size() / size_t(channels));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = interleaved[i * size_t(channels) + size_t(channel)];
  return out;
}

std::vector<int16_t> to_s16(const Signal& signal) {
  std::vector<int16_t> out(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    const double v = std::round(signal[i] * 32768.0);
    // Clamping must come before the cast, as converting an out-of-range double is undefined. An
    // input of 1.0 scales to 32768 and becomes 32767, while -1.0 fits exactly.
    out[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

std::vector<float> to_float(const Signal& signal) {
  std::vector<float> out(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) out[i] = float(signal[i]);
  return out;
}

Signal from_s16(const int16_t* samples, size_t count) {
  Signal out(count);
  for (size_t i = 0; i < count; ++i) out[i] = samples[i] / 32768.0;
  return out;
}

std::vector<uint8_t> to_s16_bytes(const Signal& signal) {
  const auto samples = to_s16(signal);
  std::vector<uint8_t> out(samples.size() * 2);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

std::vector<uint8_t> to_float_bytes(const Signal& signal) {
  const auto samples = to_float(signal);
  std::vector<uint8_t> out(samples.size() * 4);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

Signal from_s16_bytes(const uint8_t* bytes, size_t byte_count) {
  // An odd trailing byte is ignored. Copying into int16_t storage also means the input needs no
  // alignment.
  std::vector<int16_t> samples(byte_count / 2);
  std::memcpy(samples.data(), bytes, samples.size() * 2);
  return from_s16(samples.data(), samples.size());
}

}  // namespace qc_test
