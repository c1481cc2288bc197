/*
 * Turns the detected CPU flags into the list of converter paths to test, and holds a flags mask in
 * force for one scope.
 */
#include "support/cpu_paths.h"

#include "convert/cpu_features.h"

namespace qc_test {

std::vector<CpuPath> runnable_cpu_paths() {
  const unsigned have = qc::detected_cpu_flags();
  std::vector<CpuPath> paths = {{"c", 0}};
  const CpuPath levels[] = {
      {"sse2", qc::kCpuSse2},
      {"avx2", qc::kCpuSse2 | qc::kCpuSsse3 | qc::kCpuAvx2},
  };
  for (const CpuPath& level : levels) {
    // Every flag must be present: AVX2 without SSSE3 does not qualify.
    if ((have & level.mask) == level.mask) paths.push_back(level);
  }
  return paths;
}

ScopedCpuMask::ScopedCpuMask(unsigned mask) : previous_(qc::set_cpu_flags_mask(mask)) {}

ScopedCpuMask::~ScopedCpuMask() {
  qc::set_cpu_flags_mask(previous_);
}

}  // namespace qc_test
