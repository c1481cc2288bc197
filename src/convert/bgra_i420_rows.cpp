/*
 * Turns pairs of B, G, R, A pixels into luma bytes and interleaved U, V samples, then filters up
 * to four of those sample rows into one row of U and one of V. The two filters take the same input
 * and differ in where they round: one floors each product before a 16-bit sum, the other shifts a
 * 32-bit sum once.
 */
#include "convert/bgra_i420_rows.h"

#include <algorithm>

namespace qc {

namespace {

uint8_t clamp_byte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

void bgra_to_y_uv15_row(const uint8_t* src, uint8_t* dst_y, int16_t* uv15, int width) {
  for (int x = 0; x < width; x += 2, src += 8, dst_y += 2, uv15 += 2) {
    int sums[3];
    for (int c = 0; c < 3; ++c) sums[c] = src[c] + src[4 + c];
    for (int p = 0; p < 2; ++p) {
      const uint8_t* px = src + 4 * p;
      dst_y[p] = static_cast<uint8_t>(
          (kBgraToY[0] * px[0] + kBgraToY[1] * px[1] + kBgraToY[2] * px[2] + kLumaRounding) >> 15);
    }
    const int u = kBgraToU[0] * sums[0] + kBgraToU[1] * sums[1] + kBgraToU[2] * sums[2];
    const int v = kBgraToV[0] * sums[0] + kBgraToV[1] * sums[1] + kBgraToV[2] * sums[2];
    // Grey lands on the middle value: sums of 510 give u = -510, then (-510 + 0x800200) >> 10 =
    // 8192, stored as 16384.
    uv15[0] = static_cast<int16_t>(((u + kChromaRounding) >> 10) * 2);
    uv15[1] = static_cast<int16_t>(((v + kChromaRounding) >> 10) * 2);
  }
}

void uv15_to_chroma_row(const int16_t* const rows[4], const int16_t coefficients[4],
                        int16_t rounding, uint8_t* dst_u, uint8_t* dst_v, int count) {
  for (int i = 0; i < 2 * count; ++i) {
    uint16_t sum = static_cast<uint16_t>(rounding);
    for (int j = 0; j < 4; ++j) {
      // With taps 512, 1536, 1536, 512 and samples of 16384 the terms are 128, 384, 384, 128;
      // rounding 5 makes 1029, and 1029 >> 3 = 128.
      sum = static_cast<uint16_t>(sum + ((coefficients[j] * rows[j][i]) >> 16));
    }
    const uint8_t out = clamp_byte(static_cast<int16_t>(sum) >> 3);
    if (i & 1) {
      dst_v[i / 2] = out;
    } else {
      dst_u[i / 2] = out;
    }
  }
}

void uv15_to_chroma_row_last(const int16_t* const rows[4], const int16_t coefficients[4], int taps,
                             uint8_t* dst_u, uint8_t* dst_v, int count) {
  for (int i = 0; i < 2 * count; ++i) {
    int out;
    if (taps == 1) {
      out = (rows[0][i] + 64) >> 7;
    } else {
      // Unsigned, so that the sum wraps instead of overflowing a signed int.
      unsigned sum = 64u << 12;
      for (int j = 0; j < taps; ++j) sum += static_cast<unsigned>(coefficients[j] * rows[j][i]);
      out = static_cast<int>(sum) >> 19;
    }
    if (i & 1) {
      dst_v[i / 2] = clamp_byte(out);
    } else {
      dst_u[i / 2] = clamp_byte(out);
    }
  }
}

}  // namespace qc
