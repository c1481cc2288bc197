// The decoder service of a platform without a video accelerator for the
// window decoder: FFmpeg's software decoder writes straight into the pool's
// surfaces, and the download copies a picture into the NV12 transfer frame.
// The decoder setup asks for render targets by the accelerator's format name
// for 4:2:0 (NV12, the only one it takes); the surfaces made for it hold
// planar I420 pictures, which is what the software decoder writes. A
// presenter (the X11 one) completes the video device.
#pragma once

#include "platform/video_device.h"

namespace qc::software {

// The video-device entries of the decoder service: the task memory, the
// device manager and decoder service, the offered decoder devices, render
// targets and configurations, surfaces, decoder objects, the picture format
// and surface attachment, and the download. The presenter's entries (the
// library loader, the Direct3D object and device, presentation) are null.
VideoDeviceApi decoder_service_entries();

}  // namespace qc::software
