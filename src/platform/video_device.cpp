/*
 * Picks the video device table at compile time: Direct3D 9 on Windows, X11 on other platforms.
 */
#include "platform/video_device.h"

#if defined(_WIN32)
#include "platform/windows/d3d9_video_device.h"
#else
#include "platform/x11/x11_video_device.h"
#endif

namespace qc {

const VideoDeviceApi& platform_video_device() {
#if defined(_WIN32)
  return windows::d3d9_video_device();
#else
  return x11::x11_video_device();
#endif
}

}  // namespace qc
