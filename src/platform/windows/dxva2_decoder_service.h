// The Windows decoder service: DXVA2's device manager and video decoder
// service on the presenter's Direct3D 9 device (d3d9_presenter.h), the
// choice of decoder device and configuration for the codec, the pool's
// surfaces and decoder object, and FFmpeg's own DXVA2 device and frames
// context for the read-back of pictures.
#pragma once

#include "platform/decoder_service.h"

namespace qc::windows {

const DecoderServiceApi& dxva2_decoder_service();

}  // namespace qc::windows
