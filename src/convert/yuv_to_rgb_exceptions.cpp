#include "convert/yuv_to_rgb_exceptions.h"

#include "convert/yuv_to_rgb_tables.h"

namespace qc {

namespace {

// Calls `visit(y, k)` for each luma value whose exact result
// (1164 * (y - 16) + c) / 1000 is a whole number k from 1 to 255.
template <typename Visit>
void for_each_whole_result(int c, Visit&& visit) {
  // 1164 * y' + c = 0 (mod 1000) needs 164 * y' = -c (mod 1000): -c must be a
  // multiple of 4, and then y' = 61 * (-c / 4) (mod 250), 61 being the inverse
  // of 41 modulo 250.
  const int residue = ((-c) % 1000 + 1000) % 1000;
  if (residue % 4 != 0) return;
  const int base = (61 * (residue / 4)) % 250;
  for (int y_prime = base - 250; y_prime <= 239; y_prime += 250) {
    if (y_prime < -16) continue;
    const int n = 1164 * y_prime + c;
    const int k = n / 1000;
    if (k >= 1 && k <= 255) visit(y_prime + 16, k);
  }
}

void build(YuvExceptionTables& t) {
  uint8_t red[256] = {};
  uint8_t blue[256] = {};
  for (int i = 0; i < 256; ++i) {
    for_each_whole_result(1596 * (i - 128), [&](int y, int k) {
      if (rule_red(y, i) != k) red[i] = 1;
    });
    for_each_whole_result(2018 * (i - 128), [&](int y, int k) {
      if (rule_blue(y, i) != k) blue[i] = 1;
    });
    t.red_bits[i / 8] |= static_cast<uint8_t>(red[i] << (i % 8));
    t.blue_bits[i / 8] |= static_cast<uint8_t>(blue[i] << (i % 8));
  }
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      uint8_t d = static_cast<uint8_t>((red[v] ? kDeltaRed : 0) | (blue[u] ? kDeltaBlue : 0));
      for_each_whole_result(-391 * (u - 128) - 813 * (v - 128), [&](int y, int k) {
        if (rule_green(y, u, v) != k) d |= kDeltaGreen;
      });
      t.delta[u][v] = d;
    }
  }
}

}  // namespace

const YuvExceptionTables& yuv_exception_tables() {
  // Static storage (64 KiB, too large for a caller's stack); the guarded
  // initialisation of `built` makes concurrent first callers wait.
  static YuvExceptionTables tables;
  static const bool built = (build(tables), true);
  (void)built;
  return tables;
}

}  // namespace qc
