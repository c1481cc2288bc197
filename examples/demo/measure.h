#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Time spent in one stage of the road, over the calls that ran it.
struct StageTimer {
  std::string name;
  int64_t calls = 0;
  double seconds = 0;
  double ms_per_call() const { return calls ? seconds * 1000.0 / calls : 0.0; }
  double calls_per_second() const { return seconds > 0 ? calls / seconds : 0.0; }
};

// Times one call: `Timed t(stage); ...;` adds the elapsed time when t goes.
class Timed {
 public:
  explicit Timed(StageTimer& stage) : stage_(stage), start_(std::chrono::steady_clock::now()) {}
  ~Timed() {
    stage_.seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    ++stage_.calls;
  }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  StageTimer& stage_;
  std::chrono::steady_clock::time_point start_;
};

// Mean squared error over the B, G, R bytes of two pictures of `pixels`
// pixels with `a_step` and `b_step` bytes per pixel (3 or 4).
double bgr_mse(const uint8_t* a, int a_step, const uint8_t* b, int b_step, size_t pixels);

// PSNR in dB for 8-bit samples; 99 for identical pictures.
double psnr_from_mse(double mse);

// Running PSNR figures over a stream of pictures.
struct PsnrStats {
  int64_t pictures = 0;
  double mse_sum = 0;
  double min_db = 1e9;
  void add(double mse);
  double mean_db() const;  // of the mean squared error over all pictures
};

// SNR of `test` against `reference` (interleaved, `channels` channels), with
// `test` shifted left by the lag in [min_lag, max_lag] (frames) that
// correlates best. `mask`, when given, has one entry per `mask_frame`
// reference frames: only frames whose entry is true count.
struct AlignedSnr {
  int lag = 0;
  double snr_db = 0;
};
AlignedSnr aligned_snr(const std::vector<float>& reference, const std::vector<float>& test,
                       int channels, int min_lag, int max_lag,
                       const std::vector<bool>* mask = nullptr, int mask_frame = 1);
