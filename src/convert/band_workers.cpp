/*
 * Splits one job over the calling thread and a fixed set of helpers. A run stores the job under
 * the mutex, raises the generation number and wakes the helpers, does band 0 itself, then waits
 * for the pending count to reach zero. Helpers compare the generation with the last one they saw,
 * so one that was not yet waiting still notices a new run.
 */
#include "convert/band_workers.h"

#include <system_error>

namespace qc {

BandWorkers::BandWorkers(int bands) {
  const int helpers = bands > 1 ? bands - 1 : 0;
  helpers_.reserve(static_cast<size_t>(helpers));
  // The destructor does not run when a constructor throws, so threads already started are stopped
  // and joined here.
  try {
    for (int band = 1; band <= helpers; ++band) {
      helpers_.emplace_back([this, band] { helper_loop(band); });
    }
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
    throw;
  }
}

BandWorkers::~BandWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void BandWorkers::run(Job job, void* context) {
  if (helpers_.empty()) {
    job(context, 0);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    context_ = context;
    pending_ = static_cast<int>(helpers_.size());
    ++generation_;
  }
  start_.notify_all();
  job(context, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
}

void BandWorkers::helper_loop(int band) {
  uint64_t seen = 0;
  for (;;) {
    Job job;
    void* context;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
      context = context_;
    }
    // Called without the lock, or the bands would run one after another.
    job(context, band);
    bool last;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      last = --pending_ == 0;
    }
    if (last) done_.notify_one();
  }
}

std::unique_ptr<BandWorkers> make_band_workers(int bands) {
  try {
    return std::make_unique<BandWorkers>(bands);
  } catch (const std::system_error&) {
    // One band needs no helper, so this makes no thread.
    return std::make_unique<BandWorkers>(1);
  }
}

std::vector<int> band_starts(int rows, int bands) {
  std::vector<int> starts;
  for (int b = 0; b <= bands; ++b) {
    // Widened so the product cannot overflow. Ten rows in four bands start at 0, 2, 5 and 7, then
    // 10.
    starts.push_back(static_cast<int>(static_cast<int64_t>(rows) * b / bands));
  }
  return starts;
}

}  // namespace qc
