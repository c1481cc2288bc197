// The Windows backend of the video device: Direct3D 9 and DXVA2, loaded at
// run time from "d3d9.dll" and "dxva2.dll", with FFmpeg's own DXVA2 device
// and frames context for the download of pictures. Each platform object is
// the COM interface it names; a library is its module and the entry point
// found in it.
#pragma once

#include "platform/video_device.h"

namespace qc::windows {

const VideoDeviceApi& d3d9_video_device();

}  // namespace qc::windows
