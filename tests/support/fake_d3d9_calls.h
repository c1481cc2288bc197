// Scripted Direct3D 9 and DXVA2 calls for tests of the Windows presenter and
// decoder service: they offer the decoder devices, render-target formats and
// configurations a test gives them, fail any named step with any result,
// record the calls made on them and count the objects still alive.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/d3d9_calls.h"

namespace qc::test {

using namespace qc::windows;

enum class FakeD3d9Step {
  kLoadDirect3D9,
  kLoadDxva2,
  kFindDirect3DCreate9,
  kFindCreateDeviceManager,
  kCreateDirect3D,
  kGetDeviceCaps,
  kCreateDevice,
  kCreateDeviceManager,
  kResetDevice,
  kOpenDeviceHandle,
  kGetDecoderService,
  kGetDecoderGuids,
  kGetDecoderConfigs,
  kCreateSurfaces,
  kCreateDecoder,
  kCreateDownloadDevice,
  kCreateDownloadFrames,
  kDownload,
  kResizeBackBuffer,
  kStretch,
  kDeviceLost,  // the device reports itself lost
};

struct FakeD3d9Script {
  std::optional<FakeD3d9Step> failing_step;
  DeviceCreateResult device_failure = DeviceCreateResult::kNotAvailable;
  std::vector<VideoGuid> guids;  // decoder devices on offer
  // Render-target formats per decoder device; a device missing here fails
  // its query.
  std::vector<std::pair<VideoGuid, std::vector<uint32_t>>> render_targets;
  std::vector<DecoderConfig> configs;
  uint32_t device_caps = kDevCapsHwTransformAndLight;
  uint32_t display_format = kFormatX8R8G8B8;
  std::function<void()> on_present;  // run inside each present, e.g. to make it slow
};

struct FakeD3d9Record {
  std::vector<std::string> calls;  // in order: "load d3d9", "release device", ...
  int live_objects = 0;            // made and not yet released
  int devices_created = 0;
  int live_devices = 0;       // devices made and not yet released
  int most_live_devices = 0;  // the most alive at once
  int task_memory_live = 0;   // lists handed out and not yet freed
  uint32_t behaviour_flags = 0;
  uint64_t focus_window = 0;
  PresentParameters parameters{};
  VideoDesc config_desc{};
  uint32_t surface_width = 0, surface_height = 0, surface_back_buffers = 0;
  VideoGuid decoder_guid{};
  DecoderConfig decoder_config{};
  uint32_t decoder_surface_count = 0;
  std::vector<VideoRect> stretch_sources;
  std::vector<VideoSurface*> stretched_surfaces;
  std::vector<VideoRect> presents;
  std::vector<std::pair<uint32_t, uint32_t>> back_buffer_sizes;  // each resize asked for
};

// One per test; the api reaches the instance alive at the time.
class FakeD3d9 {
 public:
  FakeD3d9();  // offers H.264 E and HEVC Main with NV12, one unencrypted raw-1 config
  ~FakeD3d9();
  FakeD3d9(const FakeD3d9&) = delete;
  FakeD3d9& operator=(const FakeD3d9&) = delete;

  const D3d9Calls& calls() const;
  // The Windows presenter and decoder service over these calls.
  const VideoDeviceApi& api() const;
  // Number of calls whose text starts with `prefix`.
  int count_calls(const std::string& prefix) const;
  // Index of the first call with that text, or -1.
  int call_index(const std::string& call) const;

  FakeD3d9Script script;
  FakeD3d9Record record;
};

DecoderConfig make_config(uint32_t bitstream_raw, bool encrypted);

}  // namespace qc::test
