#include "capture/screen_capture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "convert/cpu_features.h"
#include "frame/last_error.h"
#include "platform/runtime_library.h"
#include "quelmo_codecs.h"

namespace qc::capture {

using platform::DuplicationStatus;

namespace {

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
    int bands = std::min(kCopyBands, usable_cores());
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

// A failure other than a time-out is not retried: the capturer is lost, and
// every false it gives from now on says so.
bool lose(ScreenCapture& cap) {
  cap.state = CaptureState::lost;
  record_last_error(QC_ERROR_CAPTURE_LOST);
  return false;
}

void release_picture(ScreenCapture& cap) {
  if (!cap.mapped) return;
  cap.backend->release_picture(cap.duplicator);
  cap.mapped = false;
}

// Maps the last picture taken; false (nothing mapped) on a failure.
bool map_picture(ScreenCapture& cap, platform::MappedImage& image) {
  if (cap.backend->map_picture(cap.duplicator, &image) != DuplicationStatus::ok) return false;
  cap.mapped = true;
  if (!image.bits || image.row_pitch <= 0 || image.height <= 0) {
    release_picture(cap);
    return false;
  }
  cap.stride_pixels = image.row_pitch / 4;
  return true;
}

struct ScreenCapCloser {
  void operator()(ScreenCapture* cap) const noexcept { close_screen_cap(cap); }
};

struct ListingReleaser {
  const platform::DesktopDuplicationBackend* backend;
  void operator()(platform::OutputListing* listing) const noexcept {
    backend->release_outputs(listing);
  }
};

}  // namespace

ScreenCapture* open_screen_cap(std::span<const platform::DesktopDuplicationBackend* const> backends,
                               int32_t output_index, int32_t* geometry) {
  // A backend that lacks a library of its own gives way to the next; only
  // when none opens does the missing library become the last error.
  const platform::OpeningLibraryNotes notes;
  for (const platform::DesktopDuplicationBackend* backend : backends) {
    int32_t listed = 0;
    if (ScreenCapture* cap = open_screen_cap(*backend, output_index, geometry, &listed)) return cap;
    if (listed > 0) break;
  }
  notes.opening_failed();
  return nullptr;
}

ScreenCapture* open_screen_cap(const platform::DesktopDuplicationBackend& backend,
                               int32_t output_index, int32_t* geometry, int32_t* listed) {
  if (listed) *listed = 0;
  std::vector<platform::DesktopRect> outputs;
  platform::OutputListing* made = nullptr;
  if (backend.list_outputs(backend.context, &made, &outputs) != DuplicationStatus::ok) {
    return nullptr;
  }
  std::unique_ptr<platform::OutputListing, ListingReleaser> listing(made, {&backend});
  const auto count = static_cast<int32_t>(outputs.size());
  if (listed) *listed = count;
  if (output_index < 0 || output_index >= count) return nullptr;
  const platform::DesktopRect rect = outputs[static_cast<std::size_t>(output_index)];

  std::unique_ptr<ScreenCapture, ScreenCapCloser> cap(new ScreenCapture);
  cap->backend = &backend;
  int32_t row_pitch = 0;
  platform::Duplicator* duplicator = nullptr;
  if (backend.open_output(listing.get(), output_index, &duplicator, &row_pitch) !=
      DuplicationStatus::ok) {
    return nullptr;
  }
  cap->duplicator = duplicator;
  // The duplicator stands on its own: the listing goes now rather than at
  // closing.
  listing.reset();
  cap->stride_pixels = row_pitch / 4;

  // The first picture tells the stride, and the first capture gives it if
  // the desktop stays still. A time-out does not matter, but a capturer lost
  // already could never deliver one: it is not handed out.
  const DuplicationStatus first = backend.acquire_picture(cap->duplicator, kFrameTimeoutMs);
  if (first == DuplicationStatus::ok) {
    platform::MappedImage image;
    if (!map_picture(*cap, image)) return nullptr;
    release_picture(*cap);
    cap->opening_picture_pending = true;
  } else if (first != DuplicationStatus::wait_timeout) {
    return nullptr;
  }

  if (geometry) {
    geometry[0] = rect.right - rect.left;
    geometry[1] = rect.bottom - rect.top;
    geometry[2] = cap->stride_pixels;
    geometry[3] = geometry[1];
  }
  cap->state = CaptureState::ready;
  return cap.release();
}

bool capture_screen(ScreenCapture* cap, uint8_t* destination, int32_t byte_count) {
  if (!cap) return false;
  if (cap->state == CaptureState::lost) return lose(*cap);
  if (cap->state != CaptureState::ready) return false;
  // Checked before the picture is taken, so that the change stays pending.
  if (!destination || byte_count < 0) return false;
  const DuplicationStatus taken = cap->backend->acquire_picture(cap->duplicator, kFrameTimeoutMs);
  if (taken == DuplicationStatus::wait_timeout) {
    if (!cap->opening_picture_pending) return false;
  } else if (taken != DuplicationStatus::ok) {
    return lose(*cap);
  }
  platform::MappedImage image;
  if (!map_picture(*cap, image)) return lose(*cap);
  const int64_t picture = int64_t{image.row_pitch} * image.height;
  const int64_t bytes = std::min<int64_t>(byte_count, picture);
  if (bytes > 0) copy_picture(*cap, destination, image.bits, bytes);
  release_picture(*cap);
  cap->opening_picture_pending = false;
  return true;
}

void close_screen_cap(ScreenCapture* cap) {
  if (!cap) return;
  cap->state = CaptureState::closing;
  release_picture(*cap);
  if (cap->duplicator) cap->backend->close_duplicator(cap->duplicator);
  delete cap;
}

}  // namespace qc::capture
