// Test signals for the audio families: tones, a chirp, speech-like noise
// bursts and silence, as doubles in full scale (1.0 = 16-bit full scale), with
// conversions to the sample formats the exports take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qc_test {

using Signal = std::vector<double>;

Signal sine(int sample_rate, double frequency, double amplitude, size_t samples,
            double phase = 0.0);
// Frequency sweeps linearly from start to end over the signal.
Signal chirp(int sample_rate, double start_frequency, double end_frequency, double amplitude,
             size_t samples);
Signal silence(size_t samples);
// Band-limited noise (roughly 200 Hz to 3.4 kHz) in syllable-like bursts of
// burst_ms separated by gap_ms of silence; the same seed gives the same signal.
Signal speech_like_bursts(int sample_rate, size_t samples, double amplitude, int burst_ms,
                          int gap_ms, uint32_t seed);
// Steady white noise of the given RMS level.
Signal white_noise(size_t samples, double rms, uint32_t seed);

Signal concat(const Signal& a, const Signal& b);
// Channels interleaved frame by frame; all channels must have one length.
Signal interleave(const std::vector<Signal>& channels);
Signal channel_of(const Signal& interleaved, int channels, int channel);

// Saturating conversions to the library's sample formats.
std::vector<int16_t> to_s16(const Signal& signal);
std::vector<float> to_float(const Signal& signal);
Signal from_s16(const int16_t* samples, size_t count);
// PCM bytes as the exports take them (little-endian, as on every target).
std::vector<uint8_t> to_s16_bytes(const Signal& signal);
std::vector<uint8_t> to_float_bytes(const Signal& signal);
Signal from_s16_bytes(const uint8_t* bytes, size_t byte_count);

}  // namespace qc_test
