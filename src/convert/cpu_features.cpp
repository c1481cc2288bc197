/*
 * Answers which SIMD sets may be used by combining a detection made once with a process-wide mask
 * read on each query, and counts the usable cores.
 */
#include "convert/cpu_features.h"

#include <algorithm>
#include <atomic>

extern "C" {
#include <libavutil/cpu.h>
}

namespace qc {

namespace {

unsigned detect() {
  unsigned flags = 0;
#if defined(__x86_64__) || defined(__i386__)
  // __builtin_cpu_supports also checks that the OS saves the wide registers.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) flags |= kCpuSse2;
  if (__builtin_cpu_supports("ssse3")) flags |= kCpuSsse3;
  if (__builtin_cpu_supports("avx2")) flags |= kCpuAvx2;
  // One flag stands for both extensions, so a CPU with only one of them does not get it.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    flags |= kCpuAvx512;
  }
#endif
  return flags;
}

std::atomic<unsigned> g_mask{~0u};

}  // namespace

unsigned detected_cpu_flags() {
  static const unsigned flags = detect();
  return flags;
}

unsigned cpu_flags() {
  // Relaxed order is enough because the mask publishes no other data.
  return detected_cpu_flags() & g_mask.load(std::memory_order_relaxed);
}

unsigned set_cpu_flags_mask(unsigned mask) {
  return g_mask.exchange(mask, std::memory_order_relaxed);
}

int usable_cores() {
  return std::max(1, av_cpu_count());
}

}  // namespace qc
