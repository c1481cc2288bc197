// The SIMD levels of the converters that this machine can run, for tests
// that check every path against the C reference.
#pragma once

#include <string>
#include <vector>

namespace qc_test {

struct CpuPath {
  std::string name;  // "c", "sse2", "avx2", ...
  unsigned mask;     // what to pass to qc::set_cpu_flags_mask
};

// The C path first, then each x86 level the CPU has.
std::vector<CpuPath> runnable_cpu_paths();

// Limits the converters to one path for the lifetime of the object.
class ScopedCpuMask {
 public:
  explicit ScopedCpuMask(unsigned mask);
  ~ScopedCpuMask();
  ScopedCpuMask(const ScopedCpuMask&) = delete;
  ScopedCpuMask& operator=(const ScopedCpuMask&) = delete;

 private:
  unsigned previous_;
};

}  // namespace qc_test
