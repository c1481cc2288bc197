// Measurements on test signals: level, tone frequency and fit, the delay that
// best aligns a codec's output with its input, and the SNR after aligning.
#pragma once

#include <cstddef>

#include "support/audio_signals.h"

namespace qc_test {

double rms(const Signal& signal, size_t start = 0, size_t count = size_t(-1));
double to_db(double ratio);

// Frequency of a clean tone, from its zero crossings (interpolated).
double tone_frequency(const Signal& signal, int sample_rate, size_t start = 0,
                      size_t count = size_t(-1));

struct ToneFit {
  double amplitude = 0.0;      // of the best-fitting sinusoid at the frequency
  double snr_db = 0.0;         // that sinusoid against everything else
  double peak_residual = 0.0;  // the largest sample of everything else: clicks
};
// Least-squares fit of a sinusoid (and a constant) at a known frequency.
ToneFit fit_tone(const Signal& signal, int sample_rate, double frequency, size_t start = 0,
                 size_t count = size_t(-1));

// The lag in [0, max_lag] at which output best matches reference (normalised
// cross-correlation over the reference's first window samples).
size_t best_delay(const Signal& reference, const Signal& output, size_t max_lag, size_t window);

// SNR of output[i + delay] against reference[i] for i in [start, start+count),
// in dB: reference power over the power of the difference.
double aligned_snr_db(const Signal& reference, const Signal& output, size_t delay, size_t start,
                      size_t count);

}  // namespace qc_test
