// Where the colour rule's double arithmetic lands just below a whole number.
//
// The integer kernels compute each channel exactly as
//   floor((1164 * (Y - 16) + C) / 1000)
// with C = 1596 * (V - 128) for red, -391 * (U - 128) - 813 * (V - 128) for
// green and 2018 * (U - 128) for blue. That equals the truncated double
// result except where the exact decimal value is a whole number k from 1 to
// 255: there the double sum can come out a hair below k and truncate to k - 1.
// For one chroma value and channel at most one luma value in range gives such
// a whole number, so the correction is a property of the chroma alone: take
// one off C (which moves only that whole number down by one).
#pragma once

#include <cstdint>

namespace qc {

struct YuvExceptionTables {
  // [U][V]: bit 0 red (depends on V only), bit 1 green, bit 2 blue (U only).
  uint8_t delta[256][256];
  // Bit i of byte i / 8 set when red (for V = i) or blue (for U = i) is one off.
  uint8_t red_bits[32];
  uint8_t blue_bits[32];
};

enum : uint8_t { kDeltaRed = 1, kDeltaGreen = 2, kDeltaBlue = 4 };

// Built from the double rule on first use, then read-only.
const YuvExceptionTables& yuv_exception_tables();

}  // namespace qc
