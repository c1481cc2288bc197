// The X11 backend of the video device: real windows of the display named by
// DISPLAY, with the X client library loaded at run time.
#pragma once

#include "platform/video_device.h"

namespace qc::x11 {

const VideoDeviceApi& x11_video_device();

}  // namespace qc::x11
