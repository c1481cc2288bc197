// The X11 presenter of the window decoder: real windows of the display named
// by DISPLAY, with the X client library loaded at run time.
#pragma once

#include "platform/video_presenter.h"

namespace qc::x11 {

// Draws the surfaces in system memory of the decoder service it is paired
// with (platform/memory_surface.h).
const PresenterApi& presenter();

}  // namespace qc::x11
