/*
 * Fills the shared lookup tables by evaluating the colour rule for every input; an atomic flag
 * lets later callers skip call_once.
 */
#include "convert/yuv_to_rgb_tables.h"

#include <mutex>

namespace qc {

YuvToRgbTables g_yuv_to_rgb_tables{};

namespace {
std::once_flag g_build_once;
std::atomic<int> g_build_count{0};

void build_tables() {
  YuvToRgbTables& t = g_yuv_to_rgb_tables;
  for (int y = 0; y < 256; ++y) {
    for (int index = 0; index < 256; ++index) {
      t.red[y][index] = rule_red(y, index);
      t.blue[y][index] = rule_blue(y, index);
      // Here index is V: green is stored [Y][V][U], while rule_green takes U before V.
      for (int u = 0; u < 256; ++u) t.green[y][index][u] = rule_green(y, u, index);
    }
  }
  g_build_count.fetch_add(1, std::memory_order_relaxed);
  // Pairs with the acquire loads, so a thread that reads true also sees every entry.
  t.built.store(true, std::memory_order_release);
}
}  // namespace

void ensure_yuv_to_rgb_tables() {
  if (g_yuv_to_rgb_tables.built.load(std::memory_order_acquire)) return;
  std::call_once(g_build_once, build_tables);
}

int yuv_to_rgb_tables_build_count() {
  return g_build_count.load(std::memory_order_relaxed);
}

}  // namespace qc
