/*
 * Computes, for each output row of a vertical resize, which source rows to blend and with what
 * weights. scaler_chroma_filter() samples the chosen kernel around each output row's position in
 * wide fixed point; vertical_filter() then trims small taps, folds taps outside the picture back
 * onto its border rows and scales the weights to Q12. The output vector is cleared first and
 * filled only after the last failure check, so a false result leaves it empty.
 */
#include "convert/scaler_filter.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qc {

namespace {

// Integer division truncates toward zero, so half the divisor is added with the sign of a: -7 / 2
// gives -4 here, as 7 / 2 gives 4. b must be positive.
int64_t rounded_div(int64_t a, int64_t b) {
  return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b;
}

// swscale's av_log2 of a positive value (0 for 0).
int scaler_log2(int64_t value) {
  int log = 0;
  while (value > 1) {
    value >>= 1;
    ++log;
  }
  return log;
}

// The coefficient of a tap at distance d (Q30 source rows, scaled for a
// downscale), in the filter's scale fone.
int64_t kernel_coefficient(ScalerKernel kernel, int64_t d, int64_t fone) {
  if (kernel == ScalerKernel::bilinear) {
    int64_t coeff = (1 << 30) - d;
    if (coeff < 0) coeff = 0;
    return coeff * (fone >> 30);
  }
  constexpr int64_t kB = 0;
  const auto kC = static_cast<int64_t>(0.6 * (1 << 24));
  int64_t coeff = 0;
  // The cubic is zero from two source rows on; the bound also keeps d * d below 2^62, within
  // int64_t.
  if (d < 1LL << 31) {
    const int64_t dd = (d * d) >> 30;
    const int64_t ddd = (dd * d) >> 30;
    if (d < 1LL << 30) {
      coeff = (12 * (1 << 24) - 9 * kB - 6 * kC) * ddd + (-18 * (1 << 24) + 12 * kB + 6 * kC) * dd +
              (6 * (1 << 24) - 2 * kB) * (1 << 30);
    } else {
      coeff = (-kB - 6 * kC) * ddd + (6 * kB + 30 * kC) * dd + (-12 * kB - 48 * kC) * d +
              (8 * kB + 24 * kC) * (1 << 30);
    }
  }
  return coeff / ((1LL << 54) / fone);
}

// From the raw filter (dst_rows rows of filter_size taps, positions
// `positions`, scale `fone`) for a source of src_rows rows, the filter
// swscale keeps.
bool vertical_filter(std::vector<int64_t> filter2, std::vector<int> positions, int filter_size,
                     int src_rows, int dst_rows, int64_t fone, std::vector<ScalerChromaTaps>& out) {
  constexpr int kOne = 1 << 12;
  constexpr double kReduceCutoff = 0.002;  // SWS_MAX_REDUCE_CUTOFF
  const int f2 = filter_size;
  std::vector<int>& pos = positions;
  const int src_w = src_rows, dst_w = dst_rows;

  // Step 1: drop near-zero taps on the left, count them on the right.
  int min_filter_size = 0;
  // Runs from the last row up, so that pos[i + 1] has already been moved when row i is compared
  // with it.
  for (int i = dst_w - 1; i >= 0; --i) {
    int64_t* f = &filter2[static_cast<size_t>(i) * f2];
    int min = f2;
    int64_t cut_off = 0;
    for (int j = 0; j < f2; ++j) {
      // f[0] is a new tap on each pass because the row shifts left; the taps dropped here add up
      // to at most 0.2% of fone.
      cut_off += std::llabs(f[0]);
      if (static_cast<double>(cut_off) > kReduceCutoff * static_cast<double>(fone)) break;
      // A row moves only while it starts before the next one, which keeps the first rows in
      // non-decreasing order.
      if (i < dst_w - 1 && pos[i] >= pos[i + 1]) break;
      for (int k = 1; k < f2; ++k) f[k - 1] = f[k];
      f[f2 - 1] = 0;
      ++pos[i];
    }
    cut_off = 0;
    for (int j = f2 - 1; j > 0; --j) {
      cut_off += std::llabs(f[j]);
      if (static_cast<double>(cut_off) > kReduceCutoff * static_cast<double>(fone)) break;
      --min;
    }
    min_filter_size = std::max(min_filter_size, min);
  }
  int filter_align = 2;
  if (min_filter_size == 1) filter_align = 1;  // the x86 one-tap special case
  // Rounds up to a multiple of filter_align: 3 taps become 4, while 1 stays 1. More than 4 would
  // overrun the coefficients array of ScalerChromaTaps.
  const int size = (min_filter_size + filter_align - 1) & ~(filter_align - 1);
  if (size > 4) return false;

  // Step 2, then the borders.
  std::vector<int64_t> filter(static_cast<size_t>(dst_w) * size);
  for (int i = 0; i < dst_w; ++i) {
    for (int j = 0; j < size; ++j) {
      filter[static_cast<size_t>(i) * size + j] =
          j >= f2 ? 0 : filter2[static_cast<size_t>(i) * f2 + j];
    }
  }
  for (int i = 0; i < dst_w; ++i) {
    int64_t* f = &filter[static_cast<size_t>(i) * size];
    // Taps above the picture are added to row 0 and the rest move along: from position -1, taps a,
    // b, c, d become a + b, c, d, 0.
    if (pos[i] < 0) {
      for (int j = 1; j < size; ++j) {
        const int left = std::max(j + pos[i], 0);
        f[left] += f[j];
        f[j] = 0;
      }
      pos[i] = 0;
    }
    if (pos[i] + size > src_w) {
      // With 10 source rows, 4 taps and position 8, shift is 2: the two taps past row 9 are summed
      // in acc, the others move two places right, the position becomes 6, and acc lands on the tap
      // of row 9.
      const int shift = pos[i] + std::min(size - src_w, 0);
      int64_t acc = 0;
      for (int j = size - 1; j >= 0; --j) {
        if (pos[i] + j >= src_w) {
          acc += f[j];
          f[j] = 0;
        }
      }
      for (int j = size - 1; j >= 0; --j) f[j] = j < shift ? 0 : f[j - shift];
      pos[i] -= shift;
      f[src_w - 1 - pos[i]] += acc;
    }
    if (pos[i] < 0 || pos[i] >= src_w) return false;
  }

  // Normalise to Q12, carrying each tap's rounding error to the next.
  out.resize(static_cast<size_t>(dst_w));
  for (int i = 0; i < dst_w; ++i) {
    const int64_t* f = &filter[static_cast<size_t>(i) * size];
    int64_t sum = 0;
    for (int j = 0; j < size; ++j) sum += f[j];
    sum = (sum + kOne / 2) / kOne;
    if (!sum) sum = 1;
    // Rounding each tap alone could miss the total of 4096. Three equal taps come out as 1365,
    // 1366, 1365, because the third left over from the first is carried into the second.
    int64_t error = 0;
    ScalerChromaTaps& t = out[static_cast<size_t>(i)];
    t.first_row = pos[i];
    t.taps = size;
    for (int j = 0; j < size; ++j) {
      const int64_t v = f[j] + error;
      const int int_v = static_cast<int>(rounded_div(v, sum));
      t.coefficients[j] = static_cast<int16_t>(int_v);
      error = v - int_v * sum;
    }
  }

  return true;
}

}  // namespace

bool scaler_chroma_filter(int src_rows, int dst_rows, ScalerKernel kernel,
                          std::vector<ScalerChromaTaps>& out) {
  out.clear();
  if (src_rows < 1 || dst_rows < 1) return false;
  const int src_w = src_rows, dst_w = dst_rows;
  const int64_t x_inc = ((static_cast<int64_t>(src_w) << 16) + (dst_w >> 1)) / dst_w;
  // A downscale uses more taps per row, so the scale drops by one bit per halving, up to 8, to
  // keep their sum at a similar magnitude.
  const int64_t fone = int64_t{1} << (54 - std::min(scaler_log2(src_w / dst_w), 8));
  constexpr int kPos = 128;  // get_local_pos() of both planes
  const int size_factor = kernel == ScalerKernel::bilinear ? 2 : 4;

  int filter_size =
      x_inc <= (1 << 16) ? 1 + size_factor : 1 + (size_factor * src_w + dst_w - 1) / dst_w;
  filter_size = std::max(std::min(filter_size, src_w - 2), 1);
  std::vector<int64_t> filter2(static_cast<size_t>(dst_w) * filter_size);
  std::vector<int> pos(dst_w);
  // Positions count 2^17 per source row, hence the step of 2 * x_inc below. The start aligns pixel
  // centres: from 540 to 360 rows x_inc is 98304 (1.5 rows) and the start 32768, a quarter row.
  int64_t x_dst_in_src = ((kPos * x_inc) >> 7) - ((kPos * 0x10000LL) >> 7);
  for (int i = 0; i < dst_w; ++i) {
    int xx = static_cast<int>((x_dst_in_src - (filter_size - 2) * (1LL << 16)) / (1 << 17));
    pos[i] = xx;
    for (int j = 0; j < filter_size; ++j) {
      // The shift by 13 turns 2^17 units into Q30. A downscale then shrinks the distance, which
      // widens the kernel: from 4 to 2 rows, bilinear, output row 0 lies midway between source
      // rows 0 and 1 and gets 2048 from each.
      int64_t d = std::llabs(static_cast<int64_t>(xx) * (1 << 17) - x_dst_in_src) << 13;
      if (x_inc > 1 << 16) d = d * dst_w / src_w;
      filter2[static_cast<size_t>(i) * filter_size + j] = kernel_coefficient(kernel, d, fone);
      ++xx;
    }
    x_dst_in_src += 2 * x_inc;
  }
  return vertical_filter(std::move(filter2), std::move(pos), filter_size, src_w, dst_w, fone, out);
}

}  // namespace qc
