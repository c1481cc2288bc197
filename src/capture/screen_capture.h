// Capture of one desktop output into a caller's buffer as B, G, R, A rows,
// on a platform's desktop duplication.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "convert/band_workers.h"
#include "platform/desktop_duplication.h"

namespace qc::capture {

// How long a capture waits for a new desktop image.
constexpr int32_t kFrameTimeoutMs = 20;

enum class CaptureState {
  opening,  // capture refused
  ready,    // takes pictures
  lost,     // a platform failure other than a time-out; every capture fails
  closing,  // capture refused
};

struct ScreenCapture {
  const platform::DesktopDuplicationBackend* backend = nullptr;
  platform::Duplicator* duplicator = nullptr;
  CaptureState state = CaptureState::opening;
  int32_t stride_pixels = 0;  // row pitch / 4, at every picture
  bool mapped = false;
  // Opening took a picture that no capture has delivered yet: the first
  // capture gives it even on a still desktop.
  bool opening_picture_pending = false;

  // Threads that copy a large picture together (see capture_screen); made
  // at the first one.
  std::unique_ptr<BandWorkers> copy_workers;
  bool copy_workers_tried = false;
};

// Opens a capturer on the output at output_index of the backend's list.
// geometry, when not null, receives width, height, stride in pixels and the
// height again. Returns null, having released everything, on any failure,
// taking the first picture included (a time-out there is no failure).
// listed, when not null, receives the number of outputs the backend listed
// (0 when its listing failed).
ScreenCapture* open_screen_cap(const platform::DesktopDuplicationBackend& backend,
                               int32_t output_index, int32_t* geometry, int32_t* listed = nullptr);

// Opens on the first of the backends that opens the output; a backend that
// listed outputs, none of them opened, ends the search: the output it lists
// at that index is the one asked for, or there is none.
ScreenCapture* open_screen_cap(std::span<const platform::DesktopDuplicationBackend* const> backends,
                               int32_t output_index, int32_t* geometry);

// Copies a desktop image into destination: byte_count bytes at most, and
// never more than the mapped picture. The first capture after opening gives
// the desktop as it is; later ones only a new image. False, with nothing
// written, when there is no new image within the time-out, the capturer is
// not ready, destination is null or byte_count negative; a false from a lost
// capturer also records QC_ERROR_CAPTURE_LOST.
bool capture_screen(ScreenCapture* cap, uint8_t* destination, int32_t byte_count);

// Releases everything the capturer holds, then the capturer. Null is ignored.
void close_screen_cap(ScreenCapture* cap);

}  // namespace qc::capture
