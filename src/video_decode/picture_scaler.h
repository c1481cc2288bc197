// The decoders' conversion of a decoded picture into the caller's packed
// B, G, R(, A) buffer through FFmpeg's scaler.
#pragma once

#include <cstdint>

#include "video_encode/codec_object.h"

namespace qc {

// The object's scaler for turning `picture` into `destination` at the same
// size. It is made at the first picture and kept; a picture of another size
// or pixel format, or another destination, gets a new one, so a scaler never
// runs on a picture it was not made for. Null when swscale cannot convert the
// picture's format (the object then has no scaler).
SwsContext* scaler_for_picture(CodecObject& object, const AVFrame& picture,
                               AVPixelFormat destination);

// Converts the whole picture into `out`, rows of width * bytes_per_pixel
// bytes with no gap. False, with nothing written, when no scaler can be made.
bool scale_picture_to_packed(CodecObject& object, const AVFrame& picture, AVPixelFormat destination,
                             uint8_t* out);

}  // namespace qc
