#include "measure.h"

#include <algorithm>
#include <cmath>

double bgr_mse(const uint8_t* a, int a_step, const uint8_t* b, int b_step, size_t pixels) {
  uint64_t sum = 0;
  for (size_t p = 0; p < pixels; ++p, a += a_step, b += b_step) {
    for (int c = 0; c < 3; ++c) {
      const int d = int(a[c]) - int(b[c]);
      sum += static_cast<uint64_t>(d * d);
    }
  }
  return pixels ? double(sum) / (3.0 * double(pixels)) : 0.0;
}

double psnr_from_mse(double mse) {
  if (mse <= 1e-10) return 99.0;
  return std::min(99.0, 10.0 * std::log10(255.0 * 255.0 / mse));
}

void PsnrStats::add(double mse) {
  ++pictures;
  mse_sum += mse;
  min_db = std::min(min_db, psnr_from_mse(mse));
}

double PsnrStats::mean_db() const {
  return pictures ? psnr_from_mse(mse_sum / double(pictures)) : 0.0;
}

namespace {

bool counts(const std::vector<bool>* mask, int mask_frame, size_t frame) {
  if (!mask) return true;
  const size_t i = frame / static_cast<size_t>(mask_frame);
  return i < mask->size() && (*mask)[i];
}

}  // namespace

AlignedSnr aligned_snr(const std::vector<float>& reference, const std::vector<float>& test,
                       int channels, int min_lag, int max_lag, const std::vector<bool>* mask,
                       int mask_frame) {
  const size_t ch = static_cast<size_t>(channels);
  const size_t ref_frames = reference.size() / ch;
  const size_t test_frames = test.size() / ch;
  // The lag by normalised correlation on the channels' sum, over the first
  // few seconds: enough to find it, and long runs stay quick.
  const size_t search_frames = std::min<size_t>(ref_frames, 131072);
  AlignedSnr best{min_lag, -1e9};
  double best_score = -2;
  for (int lag = min_lag; lag <= max_lag; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t f = 0; f < search_frames && f + size_t(lag) < test_frames; ++f) {
      if (!counts(mask, mask_frame, f)) continue;
      double x = 0, y = 0;
      for (size_t c = 0; c < ch; ++c) {
        x += reference[f * ch + c];
        y += test[(f + size_t(lag)) * ch + c];
      }
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    const double score = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -1;
    if (score > best_score) {
      best_score = score;
      best.lag = lag;
    }
  }
  double signal = 0, noise = 0;
  for (size_t f = 0; f < ref_frames && f + size_t(best.lag) < test_frames; ++f) {
    if (!counts(mask, mask_frame, f)) continue;
    for (size_t c = 0; c < ch; ++c) {
      const double x = reference[f * ch + c];
      const double d = x - test[(f + size_t(best.lag)) * ch + c];
      signal += x * x;
      noise += d * d;
    }
  }
  best.snr_db = noise > 0 ? 10.0 * std::log10(signal / noise) : 99.0;
  return best;
}
