// Capture of one desktop output by output duplication, into a caller's
// buffer as B, G, R, A rows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "capture/output_list.h"
#include "convert/band_workers.h"
#include "platform/desktop_duplication.h"

namespace qc::capture {

// How long a capture waits for a new desktop image.
constexpr int32_t kFrameTimeoutMs = 20;

enum class CaptureState {
  opening,  // capture refused
  ready,    // takes frames
  lost,     // a platform failure other than a time-out; every capture fails
  closing,  // capture refused
};

struct ScreenCapture {
  const platform::DesktopDuplicationBackend* backend = nullptr;
  int32_t kept_value = 0;  // stored, never read
  CaptureState state = CaptureState::opening;
  int32_t stride_pixels = 0;  // mapped row pitch / 4, at every frame

  platform::DuplicationDevice* device = nullptr;
  platform::OutputDuplication* duplication = nullptr;
  platform::StagingTexture* staging_texture = nullptr;  // made at the first frame, kept
  platform::StagingSurface* staging_surface = nullptr;  // asked for once, kept
  // Held only while a frame is being taken.
  platform::DesktopResource* desktop_resource = nullptr;
  platform::DesktopTexture* desktop_texture = nullptr;
  bool frame_held = false;
  bool mapped = false;

  platform::TextureSize desktop_size;  // of the last desktop texture
  platform::TextureSize staging_size;  // the staging texture's, fixed at its making
  platform::MappedImage mapped_image;

  // Needed only while opening; empty afterwards.
  OutputList outputs;

  // Threads that copy a large picture together (see capture_screen); made
  // at the first one.
  std::unique_ptr<BandWorkers> copy_workers;
  bool copy_workers_tried = false;
};

// Opens a capturer on the output at output_index of the backend's list.
// geometry, when not null, receives width, height, stride in pixels and the
// height again. Returns null, having released everything, on any failure,
// taking the first frame included (a time-out there is no failure).
// listed, when not null, receives the number of outputs the backend listed
// (0 when its listing failed).
ScreenCapture* open_screen_cap(const platform::DesktopDuplicationBackend& backend,
                               int32_t output_index, int32_t kept_value, int32_t* geometry,
                               int32_t* listed = nullptr);

// Opens on the first of the backends that opens the output; a backend that
// listed outputs, none of them opened, ends the search: the output it lists
// at that index is the one asked for, or there is none.
ScreenCapture* open_screen_cap(std::span<const platform::DesktopDuplicationBackend* const> backends,
                               int32_t output_index, int32_t kept_value, int32_t* geometry);

// Copies a new desktop image into destination: byte_count bytes at most, and
// never more than the mapped picture. False, with nothing written, when there
// is no new image within the time-out, the capturer is not ready, destination
// is null or byte_count negative.
bool capture_screen(ScreenCapture* cap, uint8_t* destination, int32_t byte_count);

// Releases everything the capturer holds, then the capturer. Null is ignored.
void close_screen_cap(ScreenCapture* cap);

}  // namespace qc::capture
