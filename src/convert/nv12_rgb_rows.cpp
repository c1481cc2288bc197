/*
 * Derives integer colour constants from a scaler's colour details, then turns rows of luma and
 * interleaved chroma into packed pixels by either of two arithmetics. nv12_rgb_coefficients runs
 * first and fills both the words for the multiplying kernel and the tables for the lookup kernel.
 * The row functions keep no state and check nothing, so the lookup kernel depends on that function
 * having returned true. The two kernels round at different points and are not interchangeable.
 */
#include "convert/nv12_rgb_rows.h"

#include <algorithm>

namespace qc {

namespace {

constexpr int kTableSize = 2048;  // 1024 plus the luma headroom on both sides

// libswscale/yuv2rgb.c roundToInt16().
int16_t round_to_int16(int64_t f) {
  // Adds half before the shift, so ties round up; the clamps then saturate to the 16-bit range
  // instead of wrapping.
  const int r = static_cast<int>((f + (1 << 15)) >> 16);
  if (r < -0x7FFF) return static_cast<int16_t>(-0x8000);
  if (r > 0x7FFF) return 0x7FFF;
  return static_cast<int16_t>(r);
}

uint8_t clip_byte(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// fill_table() of yuv2rgb.c, as offsets from the luma table's start.
void fill_offsets(int32_t offsets[256], int64_t base, int64_t inc) {
  for (int c = 0; c < 256; ++c) {
    // Chroma 128 lands exactly on base, because (128 * inc) >> 16 equals inc >> 9; other values
    // move away from it by inc / 65536 entries per step.
    offsets[c] = static_cast<int32_t>(base - (inc >> 9) + ((c * inc) >> 16));
  }
}

int16_t mulhi(int16_t a, int16_t b) {
  // The shift rounds towards minus infinity, so -1 * 1 gives -1, not 0.
  return static_cast<int16_t>((int32_t{a} * b) >> 16);
}

int16_t wrap(int value) {
  return static_cast<int16_t>(value);
}

uint8_t saturate(int16_t value) {
  return static_cast<uint8_t>(std::clamp<int>(value, 0, 255));
}

template <int kBytes>
void mmx_row(const uint8_t* y, const uint8_t* const uv[4], const int16_t coefficients[4],
             const Nv12RgbWords& w, uint8_t* dst, int width) {
  // Two pixels share one chroma pair, whose U and V sit at x and x + 1. An odd width would read
  // and write one pixel too many.
  for (int x = 0; x < width; x += 2) {
    // The rounder 4 and the chroma offset 1024 in one.
    int16_t u = -1020, v = -1020;
    for (int j = 0; j < 4; ++j) {
      // Each tap is truncated before it is added, so summing first would change bytes. With one
      // tap of 4096, U = 128 gives 1024 and leaves u at 4; U = 255 gives 2040 and leaves 1020,
      // eight times the distance from 128 plus the rounder.
      u = wrap(u + mulhi(coefficients[j], static_cast<int16_t>(uv[j][x] << 7)));
      v = wrap(v + mulhi(coefficients[j], static_cast<int16_t>(uv[j][x + 1] << 7)));
    }
    const int16_t b = mulhi(u, w.u2b);
    const int16_t g = wrap(mulhi(u, w.u2g) + mulhi(v, w.v2g));
    const int16_t r = mulhi(v, w.v2r);
    for (int p = 0; p < 2; ++p, dst += kBytes) {
      // For limited range at default contrast and brightness, y_offset is 128 and y_coeff 9539: Y
      // = 16 gives (4 * 9539) >> 16 = 0, and Y = 235 gives (1756 * 9539) >> 16 = 255.
      const int16_t luma = mulhi(wrap(8 * y[x + p] + 4 - w.y_offset), w.y_coeff);
      dst[0] = saturate(wrap(luma + b));
      dst[1] = saturate(wrap(luma + g));
      dst[2] = saturate(wrap(luma + r));
      if (kBytes == 4) dst[3] = 255;
    }
  }
}

}  // namespace

bool nv12_rgb_coefficients(const ScalerColourDetails& details, Nv12RgbWords& words,
                           Nv12RgbTables& tables) {
  // ff_yuv2rgb_c_init_tables(), FFmpeg 5.1, step for step.
  const bool full_range = details.full_range != 0;
  int64_t crv = details.inverse_table[0];
  int64_t cbu = details.inverse_table[1];
  // Negated here so that both kernels can add the green terms.
  int64_t cgu = -static_cast<int64_t>(details.inverse_table[2]);
  int64_t cgv = -static_cast<int64_t>(details.inverse_table[3]);
  int64_t cy = 1 << 16;
  int64_t oy = 0;
  if (!full_range) {
    cy = (cy * 255) / 219;
    oy = 16 << 16;
  } else {
    crv = (crv * 224) / 255;
    cbu = (cbu * 224) / 255;
    cgu = (cgu * 224) / 255;
    cgv = (cgv * 224) / 255;
  }
  const int64_t contrast = details.contrast, saturation = details.saturation;
  cy = (cy * contrast) >> 16;
  // Contrast and saturation are both 16.16 factors, hence the shift by 32; luma takes contrast
  // alone.
  crv = (crv * contrast * saturation) >> 32;
  cbu = (cbu * contrast * saturation) >> 32;
  cgu = (cgu * contrast * saturation) >> 32;
  cgv = (cgv * contrast * saturation) >> 32;
  // A brightness of 256 lowers the offset by one whole level, 65536.
  oy -= 256LL * details.brightness;

  // The words must be taken before the chroma factors are divided by cy below. They hold 13
  // fraction bits: with samples scaled by 8, the product has 16, which the high half removes.
  words.y_coeff = round_to_int16(cy * (1 << 13));
  words.y_offset = round_to_int16(oy * (1 << 3));
  words.v2r = round_to_int16(crv * (1 << 13));
  words.u2b = round_to_int16(cbu * (1 << 13));
  words.v2g = round_to_int16(cgv * (1 << 13));
  words.u2g = round_to_int16(cgu * (1 << 13));

  // Chroma becomes a distance in luma table entries, each worth cy. The floor of 1 avoids dividing
  // by zero at contrast 0.
  const int64_t divisor = std::max<int64_t>(cy, 1);
  crv = ((crv * (1 << 16)) + 0x8000) / divisor;
  cbu = ((cbu * (1 << 16)) + 0x8000) / divisor;
  cgu = ((cgu * (1 << 16)) + 0x8000) / divisor;
  cgv = ((cgv * (1 << 16)) + 0x8000) / divisor;

  const int64_t yoffs = (full_range ? 384 : 326) + 512;
  // At full range with default contrast and brightness, neutral chroma selects entry 896 + Y,
  // which holds Y itself.
  int64_t yb = -(384 << 16) - 512 * cy - oy;
  for (int i = 0; i < kTableSize; ++i, yb += cy) tables.luma[i] = clip_byte((yb + 0x8000) >> 16);
  fill_offsets(tables.r_of_v, yoffs, crv);
  fill_offsets(tables.b_of_u, yoffs, cbu);
  fill_offsets(tables.g_of_u, yoffs, cgu);
  // Base 0, since the two green offsets are added and yoffs must count once.
  fill_offsets(tables.g_of_v, 0, cgv);

  // Every lookup, for every luma and chroma byte, inside the table.
  const auto [r_min, r_max] = std::minmax_element(tables.r_of_v, tables.r_of_v + 256);
  const auto [b_min, b_max] = std::minmax_element(tables.b_of_u, tables.b_of_u + 256);
  const auto [gu_min, gu_max] = std::minmax_element(tables.g_of_u, tables.g_of_u + 256);
  const auto [gv_min, gv_max] = std::minmax_element(tables.g_of_v, tables.g_of_v + 256);
  // Green is bounded by the sum of its two extremes, and the 255 added below covers the largest
  // luma byte.
  const int64_t lowest = std::min({int64_t{*r_min}, int64_t{*b_min}, int64_t{*gu_min} + *gv_min});
  const int64_t highest =
      std::max({int64_t{*r_max}, int64_t{*b_max}, int64_t{*gu_max} + *gv_max}) + 255;
  return lowest >= 0 && highest < kTableSize;
}

void nv12_to_bgr24_row(const uint8_t* y, const uint8_t* const uv[4], const int16_t coefficients[4],
                       const Nv12RgbWords& words, uint8_t* dst, int width) {
  mmx_row<3>(y, uv, coefficients, words, dst, width);
}

void nv12_to_bgra_row(const uint8_t* y, const uint8_t* const uv[4], const int16_t coefficients[4],
                      const Nv12RgbWords& words, uint8_t* dst, int width) {
  mmx_row<4>(y, uv, coefficients, words, dst, width);
}

void nv12_to_packed_row_tables(const uint8_t* y, const uint8_t* const uv[4],
                               const int16_t coefficients[4], const Nv12RgbTables& tables,
                               uint8_t* dst, int width, int bytes_per_pixel) {
  for (int x = 0; x < width; x += 2) {
    // Half of 2^19, for rounding: 7 bits of sample scale plus 12 of coefficient. The sum is
    // shifted only once, after all taps.
    int u = 1 << 18, v = 1 << 18;
    for (int j = 0; j < 4; ++j) {
      u += coefficients[j] * (uv[j][x] << 7);
      v += coefficients[j] * (uv[j][x + 1] << 7);
    }
    // Negative taps can push the sum outside a byte, which would index past the 256 entries.
    const int cu = std::clamp(u >> 19, 0, 255), cv = std::clamp(v >> 19, 0, 255);
    const int b = tables.b_of_u[cu];
    const int g = tables.g_of_u[cu] + tables.g_of_v[cv];
    const int r = tables.r_of_v[cv];
    for (int p = 0; p < 2; ++p, dst += bytes_per_pixel) {
      // The one-tap luma filter gives the byte back: (Y << 19 + 2^18) >> 19.
      const int luma = y[x + p];
      dst[0] = tables.luma[luma + b];
      dst[1] = tables.luma[luma + g];
      dst[2] = tables.luma[luma + r];
      if (bytes_per_pixel == 4) dst[3] = 255;
    }
  }
}

}  // namespace qc
