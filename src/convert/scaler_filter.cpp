#include "convert/scaler_filter.h"

#include <algorithm>
#include <cstdlib>

namespace qc {

namespace {

int64_t rounded_div(int64_t a, int64_t b) {
  return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b;
}

}  // namespace

int scaler_log2(int64_t value) {
  int log = 0;
  while (value > 1) {
    value >>= 1;
    ++log;
  }
  return log;
}

bool scaler_vertical_filter(std::vector<int64_t> filter2, std::vector<int> positions,
                            int filter_size, int src_rows, int dst_rows, int64_t fone,
                            std::vector<ScalerChromaTaps>& out) {
  constexpr int kOne = 1 << 12;
  constexpr double kReduceCutoff = 0.002;  // SWS_MAX_REDUCE_CUTOFF
  const int f2 = filter_size;
  std::vector<int>& pos = positions;
  const int src_w = src_rows, dst_w = dst_rows;

  // Step 1: drop near-zero taps on the left, count them on the right.
  int min_filter_size = 0;
  for (int i = dst_w - 1; i >= 0; --i) {
    int64_t* f = &filter2[static_cast<size_t>(i) * f2];
    int min = f2;
    int64_t cut_off = 0;
    for (int j = 0; j < f2; ++j) {
      cut_off += std::llabs(f[0]);
      if (static_cast<double>(cut_off) > kReduceCutoff * static_cast<double>(fone)) break;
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
    if (pos[i] < 0) {
      for (int j = 1; j < size; ++j) {
        const int left = std::max(j + pos[i], 0);
        f[left] += f[j];
        f[j] = 0;
      }
      pos[i] = 0;
    }
    if (pos[i] + size > src_w) {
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

}  // namespace qc
