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
// bytes with no gap, and writes nothing past them. False, with nothing
// written, when no scaler can be made or memory runs out.
//
// CAVEAT: swscale's fast YUV to RGB converters (FFmpeg 5.1, x86) work in
// blocks of 16 pixels: a row whose width is 8 to 15 past a multiple of 16 is
// written up to 8 pixels too far, and one 1 to 7 past it loses its last
// pixels. Pictures whose width is no multiple of 16 are therefore converted
// by swscale's exact path (accurate rounding), into the object's conversion
// buffer (that path, too, overshoots tiny rows) and copied out.
bool scale_picture_to_packed(CodecObject& object, const AVFrame& picture, AVPixelFormat destination,
                             uint8_t* out);

}  // namespace qc
