// What a QcVideoDecoder handle stands for: a plain decoder or a window
// decoder, told apart by which of the two the handle holds.
#pragma once

#include "video_decode/video_decoder.h"
#include "video_decode/window/window_decoder.h"

namespace qc {

struct VideoDecoderHandle {
  enum class Kind { kPlain, kWindow };
  Kind kind = Kind::kPlain;
  VideoDecoder* plain = nullptr;    // set for kPlain
  WindowDecoder* window = nullptr;  // set for kWindow
};

}  // namespace qc
