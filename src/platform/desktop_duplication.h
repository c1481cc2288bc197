// Desktop duplication: what screen capture needs of a platform, as a handful
// of verbs, so that the capture logic is the same on every platform and can
// be driven by a test double. Each backend walks its own platform objects
// behind them (DXGI's factory, adapters, devices and staging textures; an X
// connection; a portal session and its streams).
//
//   list_outputs      -> a listing (owned by the caller until release_outputs)
//   open_output       -> a duplicator of one listed output (owned by the
//                        caller until close_duplicator); the listing may go
//                        as soon as it is made
//   acquire_picture   the duplicator takes the next desktop image
//   map_picture       the last image taken, readable until release_picture
//   release_picture   ends the mapping
//   close_duplicator  releases everything of the duplicator
//
// Every object is released exactly once and never with null. No verb
// throws; each reports failure by its status.
#pragma once

#include <cstdint>
#include <vector>

namespace qc::platform {

enum class DuplicationStatus {
  ok,
  wait_timeout,  // no new desktop image within the time-out
  access_lost,   // the duplicator is no longer valid (mode change, desktop switch, stream end)
  failed,        // any other failure
};

// Desktop coordinates of an output; right and bottom are exclusive.
struct DesktopRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A mapped picture: the first row and the bytes from one row to the next,
// height rows. Pixels are 4 bytes, B, G, R, A.
struct MappedImage {
  const uint8_t* bits = nullptr;
  int32_t row_pitch = 0;
  int32_t height = 0;
};

// Opaque objects; each backend gives them its own meaning.
struct OutputListing;
struct Duplicator;

struct DesktopDuplicationBackend {
  // Passed to list_outputs; everything else reaches the backend's state
  // through the objects.
  void* context;

  // Lists every output of every adapter, in adapter order and then output
  // order within an adapter, appending each one's desktop rectangle to
  // outputs. ok with a listing (which may list nothing); failed with none.
  DuplicationStatus (*list_outputs)(void* context, OutputListing** listing,
                                    std::vector<DesktopRect>* outputs);
  void (*release_outputs)(OutputListing* listing);

  // Opens a duplicator on the output at index (valid) of the listing.
  // row_pitch receives the pictures' row pitch where it is known before the
  // first picture, else 0.
  DuplicationStatus (*open_output)(OutputListing* listing, int32_t index, Duplicator** duplicator,
                                   int32_t* row_pitch);
  void (*close_duplicator)(Duplicator* duplicator);

  // Waits up to timeout_ms for a desktop image newer than the last one taken
  // (the duplicator's first: any image) and takes it. wait_timeout when none
  // came; access_lost once the duplicator is no longer valid. Not called
  // while a picture is mapped.
  DuplicationStatus (*acquire_picture)(Duplicator* duplicator, int32_t timeout_ms);
  // Maps the last image taken; only after an acquire gave ok.
  DuplicationStatus (*map_picture)(Duplicator* duplicator, MappedImage* image);
  // After every map_picture that gave ok.
  void (*release_picture)(Duplicator* duplicator);
};

// Backends run platform code that may throw (running out of memory, say):
// such a failure is a failure like any.
template <typename Operation>
DuplicationStatus without_throwing(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return DuplicationStatus::failed;
  }
}

}  // namespace qc::platform
