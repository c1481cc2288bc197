// The decoders' conversion of a decoded picture into the caller's packed
// B, G, R(, A) buffer through FFmpeg's scaler.
#pragma once

#include <cstdint>

#include "video_encode/codec_object.h"

namespace qc {

// A scaler whose work sws_scale_frame splits among `threads` slice threads;
// its bytes are those of the single-thread sws_getContext one with the same
// sizes, formats and flags. Null when swscale refuses.
SwsContext* make_threaded_scaler(int width, int height, AVPixelFormat source, int to_width,
                                 int to_height, AVPixelFormat destination, int flags, int threads);

// The colour description a decoded picture carries: the stream's matrix
// where swscale has coefficients for it, and its range where the stream
// marks one. What the stream leaves unsaid keeps swscale's default, so an
// unmarked stream converts as BT.601 limited range (full range for the YUVJ
// and grey formats).
PictureColour colour_of(const AVFrame& picture);

// The object's scaler for turning `picture`, of colour `colour`, into
// `destination` at the same size. It is made at the first picture and kept;
// a picture of another size, pixel format or colour, or another destination,
// gets a new one, so a scaler never runs on a picture it was not made for.
// Null when swscale cannot convert the picture's format (the object then has
// no scaler). Without `colour`, the picture's own (colour_of).
SwsContext* scaler_for_picture(CodecObject& object, const AVFrame& picture,
                               const PictureColour& colour, AVPixelFormat destination);
SwsContext* scaler_for_picture(CodecObject& object, const AVFrame& picture,
                               AVPixelFormat destination);

// Converts the whole picture into `out` (colour as for scaler_for_picture), rows of width *
// bytes_per_pixel bytes with no gap, and writes nothing past them. False, with nothing written,
// when no scaler can be made or memory runs out.
//
// CAVEAT: swscale's fast YUV to RGB converters (FFmpeg 5.1, x86) write rows
// in blocks of 16 pixels and take the destination line size as the room they
// have: on a tight row whose width is 8 to 15 past a multiple of 16 they write
// up to 8 pixels too far (past the caller's buffer on the last row), on one 1
// to 7 past it they leave the last pixels unwritten. Pictures whose width is
// no multiple of 16 are therefore converted into the object's conversion
// buffer, whose rows have room for a whole block more, and copied out.
bool scale_picture_to_packed(CodecObject& object, const AVFrame& picture,
                             const PictureColour& colour, AVPixelFormat destination, uint8_t* out);
bool scale_picture_to_packed(CodecObject& object, const AVFrame& picture, AVPixelFormat destination,
                             uint8_t* out);

}  // namespace qc
