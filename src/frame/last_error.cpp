#include "frame/last_error.h"

#include <atomic>

namespace qc {
namespace {
// One plain int for the whole process; atomic so that writers and readers on
// different threads never race (the most recent failure wins).
std::atomic<int32_t> g_last_error_code{0};
}  // namespace

void record_last_error(int32_t code) noexcept {
  g_last_error_code.store(code, std::memory_order_relaxed);
}

int32_t last_error() noexcept {
  return g_last_error_code.load(std::memory_order_relaxed);
}

}  // namespace qc
