// The presenter of the window decoder: a back buffer that a surface of the
// paired decoder service is stretched onto, shown in a region of a window.
// It owns its back buffer and the device; the caller owns the presenter and
// the libraries it was opened with.
#pragma once

#include <cstdint>

#include "platform/video_device.h"

namespace qc {

struct PresenterApi {
  const char* name;

  // The system libraries both halves need, loaded at each opening. They are
  // freed after every object made with them is gone: surfaces handed out may
  // outlive their presenter and still need their code.
  VideoStatus (*load_libraries)(VideoLibraries** libraries);
  void (*free_libraries)(VideoLibraries* libraries);

  // A presenter for `window` whose back buffer is width x height.
  VideoStatus (*open)(VideoLibraries* libraries, uint64_t window, uint32_t width, uint32_t height,
                      VideoPresenter** presenter);
  void (*close)(VideoPresenter* presenter);

  // Stretches the `source` part of `surface` (linear filtering) onto the
  // whole back buffer; without a surface, or when the stretch fails, the back
  // buffer is cleared to black instead. Results are the backend's.
  void (*draw)(VideoPresenter* presenter, VideoSurface* surface, const VideoRect& source);
  // Shows the back buffer in `region` of the window, scaled into it.
  bool (*present)(VideoPresenter* presenter, const VideoRect& region);
  // Optional, both or neither: present without waiting for the display to
  // have drawn, and that wait. The caller works meanwhile and calls
  // finish_present before any other call on the presenter.
  bool (*present_unfinished)(VideoPresenter* presenter, const VideoRect& region);
  bool (*finish_present)(VideoPresenter* presenter);
  // Makes the back buffer width x height (its contents are lost). False
  // leaves the old one in place.
  bool (*resize_back_buffer)(VideoPresenter* presenter, uint32_t width, uint32_t height);
  // True once the presenter can no longer reach its display at all (it went
  // away, or stopped answering within the backend's time limit); it stays
  // so. A decode call on a lost presenter fails: nothing it shows can arrive.
  bool (*lost)(VideoPresenter* presenter);
};

}  // namespace qc
