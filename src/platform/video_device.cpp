#include "platform/video_device.h"

#include "platform/x11/x11_video_device.h"

namespace qc {

const VideoDeviceApi& platform_video_device() {
  return x11::x11_video_device();
}

}  // namespace qc
