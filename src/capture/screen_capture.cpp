#include "capture/screen_capture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <libavutil/cpu.h>
}

namespace qc::capture {

using platform::DuplicationStatus;

namespace {

constexpr int kDeviceAttempts = 3;

// One thread copies a picture fresh from the display at a fraction of what
// the memory gives (a 4K desktop, 33 MB, in about 8 ms); from this size on a
// few threads share the copy.
constexpr int64_t kBandedCopyBytes = int64_t{8} << 20;
constexpr int kCopyBands = 4;

struct BandedCopy {
  uint8_t* destination;
  const uint8_t* source;
  int64_t bytes;
  int bands;
};

void copy_band(void* context, int band) {
  const auto& copy = *static_cast<const BandedCopy*>(context);
  // Cache-line multiples, so that no two threads write one line.
  const int64_t share = (copy.bytes / copy.bands + 63) & ~int64_t{63};
  const int64_t begin = std::min(copy.bytes, share * band);
  const int64_t end = band + 1 == copy.bands ? copy.bytes : std::min(copy.bytes, begin + share);
  if (end > begin) {
    std::memcpy(copy.destination + begin, copy.source + begin,
                static_cast<std::size_t>(end - begin));
  }
}

void copy_picture(ScreenCapture& cap, uint8_t* destination, const uint8_t* source, int64_t bytes) {
  if (bytes >= kBandedCopyBytes && !cap.copy_workers_tried) {
    cap.copy_workers_tried = true;
    // The cores this process may use (av_cpu_count follows its affinity).
    int bands = std::min(kCopyBands, av_cpu_count());
    if (bands > 1) {
      try {
        cap.copy_workers = make_band_workers(bands);
      } catch (const std::bad_alloc&) {
        cap.copy_workers.reset();
      }
      if (cap.copy_workers && cap.copy_workers->bands() < 2) cap.copy_workers.reset();
    }
  }
  if (bytes < kBandedCopyBytes || !cap.copy_workers) {
    std::memcpy(destination, source, static_cast<std::size_t>(bytes));
    return;
  }
  BandedCopy copy{destination, source, bytes, cap.copy_workers->bands()};
  cap.copy_workers->run(copy_band, &copy);
}

enum class FrameOutcome { taken, unchanged, failed };

// Releases the interfaces of the frame being taken, then the frame.
void drop_frame(ScreenCapture& cap) {
  const auto& backend = *cap.backend;
  if (cap.desktop_texture) {
    backend.release_desktop_texture(cap.desktop_texture);
    cap.desktop_texture = nullptr;
  }
  if (cap.desktop_resource) {
    backend.release_desktop_resource(cap.desktop_resource);
    cap.desktop_resource = nullptr;
  }
  if (cap.frame_held) {
    backend.release_frame(cap.duplication);
    cap.frame_held = false;
  }
}

void unmap(ScreenCapture& cap) {
  if (!cap.mapped) return;
  cap.backend->unmap_staging_surface(cap.staging_surface);
  cap.mapped = false;
  cap.mapped_image = {};
}

// A failure other than a time-out is not retried: the capturer is lost.
FrameOutcome fail_frame(ScreenCapture& cap) {
  drop_frame(cap);
  cap.state = CaptureState::lost;
  return FrameOutcome::failed;
}

// Acquires the next desktop image and leaves it mapped in the staging
// surface, the frame itself released.
FrameOutcome take_frame(ScreenCapture& cap) {
  const auto& backend = *cap.backend;
  platform::DesktopResource* resource = nullptr;
  const DuplicationStatus acquired =
      backend.acquire_next_frame(cap.duplication, kFrameTimeoutMs, &resource);
  if (acquired == DuplicationStatus::wait_timeout) {
    drop_frame(cap);
    return FrameOutcome::unchanged;
  }
  if (acquired != DuplicationStatus::ok) return fail_frame(cap);
  cap.frame_held = true;
  cap.desktop_resource = resource;

  platform::DesktopTexture* texture = nullptr;
  platform::TextureSize size;
  if (backend.query_desktop_texture(resource, &texture, &size) != DuplicationStatus::ok) {
    return fail_frame(cap);
  }
  cap.desktop_texture = texture;
  cap.desktop_size = size;

  if (!cap.staging_texture) {
    platform::StagingTexture* staging = nullptr;
    if (backend.create_staging_texture(cap.device, size, &staging) != DuplicationStatus::ok) {
      return fail_frame(cap);
    }
    cap.staging_texture = staging;
    cap.staging_size = size;
  }
  backend.copy_to_staging(cap.device, cap.desktop_texture, cap.staging_texture);
  backend.release_desktop_texture(cap.desktop_texture);
  cap.desktop_texture = nullptr;
  backend.release_desktop_resource(cap.desktop_resource);
  cap.desktop_resource = nullptr;

  if (!cap.staging_surface) {
    platform::StagingSurface* surface = nullptr;
    if (backend.query_staging_surface(cap.staging_texture, &surface) != DuplicationStatus::ok) {
      return fail_frame(cap);
    }
    cap.staging_surface = surface;
  }
  platform::MappedImage image;
  if (backend.map_staging_surface(cap.staging_surface, &image) != DuplicationStatus::ok) {
    return fail_frame(cap);
  }
  cap.mapped = true;
  cap.mapped_image = image;
  if (!image.bits || image.row_pitch <= 0) {
    unmap(cap);
    return fail_frame(cap);
  }
  cap.stride_pixels = image.row_pitch / 4;
  drop_frame(cap);
  return FrameOutcome::taken;
}

struct ScreenCapCloser {
  void operator()(ScreenCapture* cap) const noexcept { close_screen_cap(cap); }
};

}  // namespace

ScreenCapture* open_screen_cap(std::span<const platform::DesktopDuplicationBackend* const> backends,
                               int32_t output_index, int32_t kept_value, int32_t* geometry) {
  for (const platform::DesktopDuplicationBackend* backend : backends) {
    int32_t listed = 0;
    if (ScreenCapture* cap =
            open_screen_cap(*backend, output_index, kept_value, geometry, &listed)) {
      return cap;
    }
    if (listed > 0) return nullptr;
  }
  return nullptr;
}

ScreenCapture* open_screen_cap(const platform::DesktopDuplicationBackend& backend,
                               int32_t output_index, int32_t kept_value, int32_t* geometry,
                               int32_t* listed) {
  std::unique_ptr<ScreenCapture, ScreenCapCloser> cap(new ScreenCapture);
  cap->backend = &backend;
  const int32_t count = list_outputs(backend, cap->outputs);
  if (listed) *listed = count;
  if (count == 0 || output_index < 0 || output_index >= count) return nullptr;
  const ScreenData entry = cap->outputs.entries[static_cast<std::size_t>(output_index)];
  if (!entry.adapter || !entry.output) return nullptr;
  cap->state = CaptureState::opening;
  cap->kept_value = kept_value;

  for (int attempt = 0; attempt < kDeviceAttempts && !cap->device; ++attempt) {
    platform::DuplicationDevice* device = nullptr;
    if (backend.create_device(entry.adapter, &device) == DuplicationStatus::ok) {
      cap->device = device;
    }
  }
  if (!cap->device) return nullptr;
  if (backend.query_device_adapter(cap->device) != DuplicationStatus::ok) return nullptr;
  platform::OutputDuplication* duplication = nullptr;
  if (backend.duplicate_output(entry.output, cap->device, &duplication) != DuplicationStatus::ok) {
    return nullptr;
  }
  cap->duplication = duplication;
  // The duplication stands on its own: the adapters and outputs go now
  // rather than at closing.
  release_output_list(cap->outputs);

  // The first frame makes the staging texture and tells the stride; whether
  // one came does not matter, but a capturer lost already could never
  // deliver one: it is not handed out.
  take_frame(*cap);
  unmap(*cap);
  if (cap->state == CaptureState::lost) return nullptr;

  if (geometry) {
    geometry[0] = entry.width;
    geometry[1] = entry.height;
    geometry[2] = cap->stride_pixels;
    geometry[3] = entry.height;
  }
  if (cap->state == CaptureState::opening) cap->state = CaptureState::ready;
  return cap.release();
}

bool capture_screen(ScreenCapture* cap, uint8_t* destination, int32_t byte_count) {
  if (!cap || cap->state != CaptureState::ready) return false;
  // Checked before the frame is taken, so that the change stays pending.
  if (!destination || byte_count < 0) return false;
  if (take_frame(*cap) != FrameOutcome::taken) return false;
  const int64_t picture = int64_t{cap->mapped_image.row_pitch} * cap->staging_size.height;
  const int64_t bytes = std::min<int64_t>(byte_count, picture);
  if (bytes > 0) copy_picture(*cap, destination, cap->mapped_image.bits, bytes);
  unmap(*cap);
  return true;
}

void close_screen_cap(ScreenCapture* cap) {
  if (!cap) return;
  cap->state = CaptureState::closing;
  if (cap->backend) {
    const auto& backend = *cap->backend;
    unmap(*cap);
    drop_frame(*cap);
    if (cap->duplication) backend.release_duplication(cap->duplication);
    if (cap->staging_surface) backend.release_staging_surface(cap->staging_surface);
    if (cap->staging_texture) backend.release_staging_texture(cap->staging_texture);
    if (cap->device) backend.release_device(cap->device);
    release_output_list(cap->outputs);
  }
  delete cap;
}

}  // namespace qc::capture
