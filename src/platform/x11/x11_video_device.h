// The X11 backend of the video device: real windows of the display named by
// DISPLAY, with the X client library loaded at run time.
#pragma once

#include "platform/video_device.h"

namespace qc::x11 {

// Fills the presenter's entries (the library loader, the Direct3D object and
// device, presentation) of a table whose decoder service draws from memory.
void add_presenter_entries(VideoDeviceApi& api);

}  // namespace qc::x11
