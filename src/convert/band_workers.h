// A fixed set of threads, made once, that run the bands of one picture
// together with the calling thread: nothing is allocated or made per call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qc {

class BandWorkers {
 public:
  using Job = void (*)(void* context, int band);

  // `bands` bands per run (at least 1); bands - 1 helper threads. Throws
  // std::system_error when a thread cannot be made.
  explicit BandWorkers(int bands);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  int bands() const { return static_cast<int>(helpers_.size()) + 1; }

  // Runs job(context, band) for every band, band 0 on the calling thread,
  // and returns when all have finished. One run at a time.
  void run(Job job, void* context);

 private:
  void helper_loop(int band);

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  uint64_t generation_ = 0;  // counts runs; a helper starts when it moves
  int pending_ = 0;          // helpers still running the current run
  bool stopping_ = false;
  Job job_ = nullptr;
  void* context_ = nullptr;
  std::vector<std::thread> helpers_;
};

// The workers of `bands` bands, or of one where threads cannot be made: their
// bands() is the count they run. Throws std::bad_alloc when memory runs out.
std::unique_ptr<BandWorkers> make_band_workers(int bands);

// Where each of `bands` even bands of `rows` rows starts, then `rows`.
std::vector<int> band_starts(int rows, int bands);

}  // namespace qc
