// A scriptable decoder service and presenter for tests of the window
// decoder: it fails any named step with any status, records the calls made on
// it and counts the objects still alive.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/decoder_service.h"
#include "platform/video_presenter.h"

namespace qc::test {

enum class FakeStep {
  kLoadLibraries,
  kOpenPresenter,
  kOpenService,
  kCreatePool,
  kCreateDownloadDevice,
  kCreateDownloadFrames,
  kDownload,
  kResizeBackBuffer,
  kLost,  // the presenter reports itself lost
};

struct FakeVideoScript {
  std::optional<FakeStep> failing_step;
  VideoStatus failure = VideoStatus::kDeviceNotAvailable;  // what a failing step returns
  VideoPool pool;                    // what a pool is made with besides its surfaces and decoder
  std::function<void()> on_present;  // run inside each present, e.g. to make it slow
};

struct FakeVideoRecord {
  std::vector<std::string> calls;  // in order: "load libraries", "close presenter", ...
  int live_objects = 0;            // made and not yet released
  int presenters_opened = 0;
  int live_presenters = 0;       // presenters made and not yet closed
  int most_live_presenters = 0;  // the most alive at once
  uint64_t window = 0;           // of the last presenter opened
  std::pair<uint32_t, uint32_t> presenter_size{};
  PoolRequest pool_request{};
  std::vector<VideoRect> draw_sources;
  std::vector<VideoSurface*> drawn_surfaces;  // null: a cleared back buffer
  std::vector<VideoRect> presents;
  std::vector<std::pair<uint32_t, uint32_t>> back_buffer_sizes;  // each resize asked for
};

// One per test; the tables reach the instance alive at the time.
class FakeVideoDevice {
 public:
  FakeVideoDevice();
  ~FakeVideoDevice();
  FakeVideoDevice(const FakeVideoDevice&) = delete;
  FakeVideoDevice& operator=(const FakeVideoDevice&) = delete;

  const VideoDeviceApi& api() const;
  // Number of calls whose text starts with `prefix`.
  int count_calls(const std::string& prefix) const;
  // Index of the first call with that text, or -1.
  int call_index(const std::string& call) const;

  FakeVideoScript script;
  FakeVideoRecord record;
};

}  // namespace qc::test
