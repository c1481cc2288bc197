// Which SIMD instruction sets the converters may use: what the CPU offers,
// narrowed by a mask that tests set to reach every path the machine can run;
// and how many cores the library's worker threads may share.
#pragma once

namespace qc {

enum CpuFlag : unsigned {
  kCpuSse2 = 1u << 0,
  kCpuSsse3 = 1u << 1,
  kCpuAvx2 = 1u << 2,
  kCpuAvx512 = 1u << 3,  // F + BW
};

// What this CPU (and OS) supports, detected once.
unsigned detected_cpu_flags();

// The detected flags ANDed with the mask; the converters use this.
unsigned cpu_flags();

// Limits the converters to the flags in `mask` (all ones by default).
// Returns the previous mask.
unsigned set_cpu_flags_mask(unsigned mask);

// The cores this process may run on (its affinity, as av_cpu_count counts
// them), at least 1: the one count every thread split of the library uses.
int usable_cores();

}  // namespace qc
