// The library's one YUV-to-RGB colour rule (BT.601, limited range, truncated)
// and its process-wide lookup tables.
//
// The rule, in double precision and in exactly this order:
//   a = 1.164 * (Y - 16)
//   R = a + 1.596 * (V - 128)
//   G = (a - 0.391 * (U - 128)) - 0.813 * (V - 128)
//   B = a + 2.018 * (U - 128)
// each truncated toward zero, then clamped to 0..255.
//
// The tables live in static storage (zero until built); the build runs once
// per process, and the built mark is published only after the last entry.
#pragma once

#include <atomic>
#include <cstdint>

namespace qc {

struct Rgb {
  uint8_t r, g, b;
};

struct YuvToRgbTables {
  int32_t red[256][256];         // [Y][V]
  int32_t green[256][256][256];  // [Y][V][U]
  int32_t blue[256][256];        // [Y][U]
  std::atomic<bool> built;
};

extern YuvToRgbTables g_yuv_to_rgb_tables;

// Makes sure the tables exist. Any number of calls, from any threads, build
// once; a caller that arrives during the build waits until it is complete.
void ensure_yuv_to_rgb_tables();

// How many times the tables were built in this process (0 or 1); for tests.
int yuv_to_rgb_tables_build_count();

inline uint8_t clamp_truncated(double value) {
  const int truncated = static_cast<int>(value);  // toward zero
  return static_cast<uint8_t>(truncated < 0 ? 0 : (truncated > 255 ? 255 : truncated));
}

inline uint8_t rule_red(int y, int v) {
  const double a = 1.164 * static_cast<double>(y - 16);
  return clamp_truncated(a + 1.596 * static_cast<double>(v - 128));
}
inline uint8_t rule_green(int y, int u, int v) {
  const double a = 1.164 * static_cast<double>(y - 16);
  return clamp_truncated((a - 0.391 * static_cast<double>(u - 128)) -
                         0.813 * static_cast<double>(v - 128));
}
inline uint8_t rule_blue(int y, int u) {
  const double a = 1.164 * static_cast<double>(y - 16);
  return clamp_truncated(a + 2.018 * static_cast<double>(u - 128));
}

// The colour rule evaluated directly.
inline Rgb yuv_to_rgb_by_rule(uint8_t y, uint8_t u, uint8_t v) {
  return {rule_red(y, v), rule_green(y, u, v), rule_blue(y, u)};
}

// The pixel conversion: three lookups once the tables are built, the rule
// itself before that; both give the same bytes.
inline Rgb yuv_to_rgb(uint8_t y, uint8_t u, uint8_t v) {
  const YuvToRgbTables& t = g_yuv_to_rgb_tables;
  if (t.built.load(std::memory_order_acquire)) {
    return {static_cast<uint8_t>(t.red[y][v]), static_cast<uint8_t>(t.green[y][v][u]),
            static_cast<uint8_t>(t.blue[y][u])};
  }
  return yuv_to_rgb_by_rule(y, u, v);
}

}  // namespace qc
