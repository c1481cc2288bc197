// The decoder service of a platform without a video accelerator for the
// window decoder: FFmpeg's software decoder writes straight into the pool's
// surfaces, and the download copies a picture into the NV12 transfer frame.
// Its pools are for H.264 and HEVC and announce NV12 output (the
// accelerator's name for 4:2:0); their surfaces hold planar I420 pictures
// (platform/memory_surface.h), which is what the software decoder writes. A
// presenter that draws from memory (the X11 one) completes the video device.
#pragma once

#include "platform/decoder_service.h"

namespace qc::software {

const DecoderServiceApi& decoder_service();

}  // namespace qc::software
