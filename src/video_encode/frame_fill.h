// Fills an encoder's input frame from a tightly packed I420 picture of the
// frame's own width and height.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace qc {

// YUV420P: each plane with one block copy when its line size equals its
// width, row by row otherwise. NV12: the Y plane copied, U and V interleaved
// (U first). YUV444P: each chroma sample repeated over its 2x2 block, so a
// full-chroma encoder fed I420 still encodes the picture it was given.
// Returns false for any other frame format.
bool fill_frame_from_i420(AVFrame* frame, const uint8_t* i420);

}  // namespace qc
