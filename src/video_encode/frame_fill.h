// Fills an encoder's input frame from a tightly packed picture (I420, or
// B, G, R(, A)) of the frame's own width and height.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace qc {

struct VideoEncoder;

// YUV420P: each plane with one block copy when its line size equals its
// width, row by row otherwise. NV12: the Y plane copied, U and V interleaved
// (U first). YUV444P: each chroma sample repeated over its 2x2 block, so a
// full-chroma encoder fed I420 still encodes the picture it was given.
// Returns false for any other frame format.
bool fill_frame_from_i420(AVFrame* frame, const uint8_t* i420);

// Converts a packed frame of bytes_per_pixel 3 (B, G, R) or 4 (B, G, R, A)
// into the encoder's working frame through its scaler, made (with its source
// tail) at the first packed frame and again when the layout changes. Reads
// nothing past the frame's width * height * bytes_per_pixel bytes. False
// when the scaler cannot be made or fails.
bool fill_frame_from_packed(VideoEncoder& encoder, const uint8_t* packed, int bytes_per_pixel);

}  // namespace qc
