// The colour description the encoders write into their streams' VUI.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qc {

// Every input path reaches the encoder as BT.601 limited-range YUV: the
// scaler's RGB conversion and the library's own converters use its matrix,
// and I420 callers are taken to do the same. Saying so lets a player that
// would otherwise assume BT.709 for HD sizes show the colours that went in.
inline void describe_bt601_limited_range(AVCodecContext* context) {
  context->colorspace = AVCOL_SPC_SMPTE170M;
  context->color_primaries = AVCOL_PRI_SMPTE170M;
  context->color_trc = AVCOL_TRC_SMPTE170M;
  context->color_range = AVCOL_RANGE_MPEG;
}

}  // namespace qc
