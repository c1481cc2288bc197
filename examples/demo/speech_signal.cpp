/*
 * Builds a repeatable speech-like signal in two passes. The syllables are first laid out on a time
 * line, then a loop over the samples walks that plan once, feeding noise or a pulse train through
 * resonators into one mono voice. A last loop scales the voice by its peak and gives each channel
 * its delay, gain and noise. One generator with a fixed seed serves all stages in turn, so equal
 * arguments give equal output, and an added draw changes everything after it.
 */
#include "speech_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  double unit() {  // [0, 1)
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits are what a double holds exactly, so the quotient never rounds up to 1.
    return double(state >> 11) / double(1ull << 53);
  }
  double between(double a, double b) { return a + (b - a) * unit(); }
  double noise() { return unit() * 2 - 1; }
};

struct Vowel {
  double f1, f2, f3;
};
constexpr Vowel kVowels[] = {{730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240},
                             {530, 1840, 2480}, {570, 840, 2410},  {660, 1720, 2410}};

// A two-pole resonator with unity gain at DC.
struct Resonator {
  double y1 = 0, y2 = 0;
  double run(double x, double frequency, double bandwidth, double rate) {
    // Bandwidth sets the pole radius: 90 Hz at rate 48000 gives r of about 0.994. The coefficients
    // are computed on each call, so the frequency may move from sample to sample while y1 and y2
    // carry on.
    const double r = std::exp(-std::numbers::pi * bandwidth / rate);
    const double b1 = 2 * r * std::cos(2 * std::numbers::pi * frequency / rate);
    const double b2 = -r * r;
    const double y = (1 - b1 - b2) * x + b1 * y1 + b2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

struct Syllable {
  double start, vowel_start, end;  // seconds
  Vowel vowel;
  double pitch_start, pitch_end;
  bool fricative;
};

std::vector<Syllable> plan(double seconds, Random& r) {
  std::vector<Syllable> out;
  // Nothing is planned for 0.7 s or less; the output is then room noise alone.
  double t = 0.3;
  while (t < seconds - 0.4) {
    const int syllables = 3 + static_cast<int>(r.unit() * 5);
    const double pitch = r.between(150, 210);
    const double phrase_start = t;
    for (int s = 0; s < syllables && t < seconds - 0.3; ++s) {
      Syllable y;
      y.fricative = r.unit() < 0.4;
      y.start = t;
      y.vowel_start = t + (y.fricative ? r.between(0.04, 0.07) : 0.0);
      y.end = y.vowel_start + r.between(0.12, 0.26);
      // unit() stays below 1, so the index is 0 to 5, matching the six vowels.
      y.vowel = kVowels[static_cast<int>(r.unit() * 6)];
      // Pitch drops by a quarter per 1.6 s of phrase: 0.8 s in, the factor is 0.875. The floor of
      // 0.7 is reached after 1.92 s.
      const double fall = 1.0 - 0.25 * (t - phrase_start) / 1.6;
      const double accent = s == 1 ? 1.15 : 1.0;
      y.pitch_start = pitch * std::max(0.7, fall) * accent;
      y.pitch_end = y.pitch_start * r.between(0.88, 1.02);
      out.push_back(y);
      // The gap keeps syllables ordered and apart, which the forward-only index in
      // synthesize_speech() relies on.
      t = y.end + r.between(0.02, 0.06);
    }
    t += r.between(0.35, 0.8);  // pause between phrases
  }
  return out;
}

}  // namespace

std::vector<float> synthesize_speech(int sample_rate, int channels, double seconds) {
  Random r;
  const std::vector<Syllable> syllables = plan(seconds, r);
  const size_t frames = static_cast<size_t>(seconds * sample_rate);
  const double rate = sample_rate;
  std::vector<double> voice(frames, 0.0);

  Resonator f1, f2, f3, fric;
  Vowel current = kVowels[0];
  double phase = 0;
  size_t next = 0;
  const double glide = 1.0 - std::exp(-1.0 / (0.03 * rate));  // 30 ms formant glide
  for (size_t n = 0; n < frames; ++n) {
    const double t = n / rate;
    while (next < syllables.size() && syllables[next].end < t) ++next;
    double sample = 0;
    if (next < syllables.size() && t >= syllables[next].start) {
      const Syllable& y = syllables[next];
      // Without a fricative vowel_start equals start, so this branch is not entered and its
      // division never meets zero.
      if (t < y.vowel_start) {
        // Fricative: noise weighted towards the high band.
        const double env = std::sin(std::numbers::pi * (t - y.start) / (y.vowel_start - y.start));
        sample = 0.25 * env * fric.run(r.noise(), 4500, 2500, rate);
        sample += 0.15 * env * r.noise();
      } else {
        const double u = (t - y.vowel_start) / (y.end - y.vowel_start);
        const double attack = std::min(1.0, (t - y.vowel_start) / 0.025);
        const double release = std::min(1.0, (y.end - t) / 0.06);
        const double env = std::sin(std::numbers::pi / 2 * attack) *
                           std::sin(std::numbers::pi / 2 * std::max(0.0, release));
        const double vibrato = 1.0 + 0.01 * std::sin(2 * std::numbers::pi * 5.5 * t);
        const double f0 = (y.pitch_start + (y.pitch_end - y.pitch_start) * u) * vibrato;
        // Accumulating cycles, instead of deriving them from t, keeps the pulse continuous while
        // the pitch moves.
        phase += f0 / rate;
        phase -= std::floor(phase);
        // Glottal pulse: a smooth opening and a sharp closure, plus breath.
        const double pulse = phase < 0.6 ? 0.5 - 0.5 * std::cos(std::numbers::pi * phase / 0.6)
                                         : std::cos(std::numbers::pi * (phase - 0.6) / 0.8);
        const double source = (pulse - 0.35) + 0.03 * r.noise();
        current.f1 += (y.vowel.f1 - current.f1) * glide;
        current.f2 += (y.vowel.f2 - current.f2) * glide;
        current.f3 += (y.vowel.f3 - current.f3) * glide;
        double v = f1.run(source, current.f1, 90, rate);
        v = 0.6 * v + 0.4 * f2.run(v, current.f2, 110, rate);
        v = 0.7 * v + 0.3 * f3.run(v, current.f3, 160, rate);
        sample = env * v;
      }
    }
    voice[n] = sample;
  }
  // The small floor keeps the division by peak defined for a silent voice.
  double peak = 1e-9;
  for (double v : voice) peak = std::max(peak, std::abs(v));

  std::vector<float> out(frames * static_cast<size_t>(channels));
  const size_t delay = static_cast<size_t>(rate * 0.0003);
  double room = 0;
  for (size_t n = 0; n < frames; ++n) {
    for (int c = 0; c < channels; ++c) {
      // Each channel lags the one before by 0.3 ms, 14 frames at 48000. The test keeps the
      // unsigned subtraction from wrapping during the first frames.
      const size_t from = n >= delay * size_t(c) ? n - delay * size_t(c) : 0;
      // Room noise: low-passed white noise near -57 dBFS.
      room = 0.97 * room + 0.03 * r.noise();
      const double v = 0.7 * voice[from] / peak * (c == 0 ? 1.0 : 0.85) + 0.02 * room;
      out[n * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<float>(std::clamp(v, -1.0, 1.0));
    }
  }
  return out;
}
