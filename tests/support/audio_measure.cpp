/*
 * Measures signals in the time domain, with no Fourier transform. The single-signal functions work
 * on a window of start and count, clipped to the samples that exist. For codec output, best_delay
 * comes first: it finds the lag that aligned_snr_db then takes as its delay, since the SNR means
 * little on misaligned signals.
 */
#include "support/audio_measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qc_test {
namespace {

size_t clamp_count(const Signal& signal, size_t start, size_t count) {
  if (start >= signal.size()) return 0;
  // Subtracting from the size avoids computing start + count, which would wrap for the default
  // count of size_t(-1).
  return std::min(count, signal.size() - start);
}

}  // namespace

double rms(const Signal& signal, size_t start, size_t count) {
  count = clamp_count(signal, start, count);
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (size_t i = start; i < start + count; ++i) sum += signal[i] * signal[i];
  return std::sqrt(sum / double(count));
}

double to_db(double ratio) {
  return 20.0 * std::log10(ratio);
}

double tone_frequency(const Signal& signal, int sample_rate, size_t start, size_t count) {
  count = clamp_count(signal, start, count);
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = start + 1; i < start + count; ++i) {
    const double a = signal[i - 1], b = signal[i];
    if (a < 0.0 && b >= 0.0) {  // rising crossings only: one per period
      // Linear interpolation between the two samples: a = -1 and b = 3 put the crossing at -1 / -4
      // = 0.25 of the way from i - 1.
      const double at = double(i - 1) + a / (a - b);
      if (first < 0.0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  // N crossings span N - 1 periods: 11 crossings spread over 480 samples at 48000 Hz give 10 *
  // 48000 / 480 = 1000 Hz.
  return double(crossings - 1) * sample_rate / (last - first);
}

ToneFit fit_tone(const Signal& signal, int sample_rate, double frequency, size_t start,
                 size_t count) {
  count = clamp_count(signal, start, count);
  // Normal equations for y = a sin + b cos + c.
  double m[3][4] = {};
  const double step = 2.0 * std::numbers::pi * frequency / sample_rate;
  for (size_t i = start; i < start + count; ++i) {
    const double basis[3] = {std::sin(step * double(i)), std::cos(step * double(i)), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
      m[r][3] += basis[r] * signal[i];
    }
  }
  // Forward elimination without row swaps divides by each diagonal entry, so the window and
  // frequency must keep sine, cosine and constant linearly independent.
  for (int p = 0; p < 3; ++p) {
    for (int r = p + 1; r < 3; ++r) {
      const double f = m[r][p] / m[p][p];
      for (int c = p; c < 4; ++c) m[r][c] -= f * m[p][c];
    }
  }
  double x[3];
  for (int r = 2; r >= 0; --r) {
    double v = m[r][3];
    for (int c = r + 1; c < 3; ++c) v -= m[r][c] * x[c];
    x[r] = v / m[r][r];
  }
  double tone_power = 0.0, residual_power = 0.0, peak = 0.0;
  for (size_t i = start; i < start + count; ++i) {
    const double tone = x[0] * std::sin(step * double(i)) + x[1] * std::cos(step * double(i));
    // Removing the fitted constant as well keeps a DC offset from counting as noise.
    const double residual = signal[i] - tone - x[2];
    tone_power += tone * tone;
    residual_power += residual * residual;
    peak = std::max(peak, std::abs(residual));
  }
  ToneFit fit;
  fit.peak_residual = peak;
  // Sine and cosine weights of 0.3 and 0.4 make one tone of amplitude 0.5, whatever its phase.
  fit.amplitude = std::hypot(x[0], x[1]);
  fit.snr_db = residual_power > 0.0 ? 10.0 * std::log10(tone_power / residual_power)
                                    : std::numeric_limits<double>::infinity();
  return fit;
}

size_t best_delay(const Signal& reference, const Signal& output, size_t max_lag, size_t window) {
  window = std::min(window, reference.size());
  size_t best = 0;
  double best_score = -std::numeric_limits<double>::infinity();
  for (size_t lag = 0; lag <= max_lag && lag + window <= output.size(); ++lag) {
    double cross = 0.0, energy = 0.0;
    for (size_t i = 0; i < window; ++i) {
      cross += reference[i] * output[i + lag];
      energy += output[i + lag] * output[i + lag];
    }
    // Dividing by the output's energy stops a loud stretch from winning on level alone. The
    // reference's energy is the same at every lag, so it is left out.
    const double score = energy > 0.0 ? cross / std::sqrt(energy) : 0.0;
    // The strict comparison keeps the smallest lag on a tie.
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}

double aligned_snr_db(const Signal& reference, const Signal& output, size_t delay, size_t start,
                      size_t count) {
  double signal_power = 0.0, noise_power = 0.0;
  for (size_t i = start; i < start + count && i < reference.size() && i + delay < output.size();
       ++i) {
    const double d = output[i + delay] - reference[i];
    signal_power += reference[i] * reference[i];
    noise_power += d * d;
  }
  // Identical samples would divide by zero below; this is also the result when the ranges do not
  // overlap.
  if (noise_power == 0.0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(signal_power / noise_power);
}

}  // namespace qc_test
