// The decoders' conversion of a decoded picture into the caller's packed
// B, G, R(, A) buffer through FFmpeg's scaler.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/nv12_rgb_exact.h"
#include "convert/threaded_scaler.h"
#include "frame/av_owned.h"

namespace qc {

// The size and pixel format of a picture.
struct PictureShape {
  int width = 0;
  int height = 0;
  int format = AV_PIX_FMT_NONE;
  bool operator==(const PictureShape&) const = default;
};

// The YUV matrix and range a decoded picture is converted with. -1 keeps
// swscale's default: BT.601, and limited range but for the full-range
// formats (YUVJ, grey).
struct PictureColour {
  int matrix = -1;      // swscale's SWS_CS_* (the AVCOL_SPC_* value), or -1
  int full_range = -1;  // 1 full, 0 limited, or -1
  bool operator==(const PictureColour&) const = default;
};

// A decoder's scaler and what it was made for: a picture of another shape,
// or another output layout, gets a new scaler instead of overrunning this
// one. Made at the first picture a decoder converts.
struct PictureScaler {
  ScalerPtr scaler;
  PictureShape source;
  PictureColour colour;
  int destination = AV_PIX_FMT_NONE;
  // The converted picture when its rows cannot be written straight into the
  // caller's buffer (see scale_picture_to_packed).
  AvBufferPtr<uint8_t> conversion_buffer;
  size_t conversion_buffer_size = 0;
  // Slice threads of the conversion (the window decoder's download uses
  // more than one), and the frames that hand sws_scale_frame the planes.
  int threads = 1;
  BorrowingFrames frames;
  // The exact NV12 kernel standing in for the scaler where it is proven to
  // give its bytes (on `threads` bands), looked for once per scaler.
  std::unique_ptr<ExactNv12ToRgb> exact;
  bool exact_looked_for = false;
};

// The colour description a decoded picture carries: the stream's matrix
// where swscale has coefficients for it, and its range where the stream
// marks one. What the stream leaves unsaid keeps swscale's default, so an
// unmarked stream converts as BT.601 limited range (full range for the YUVJ
// and grey formats).
PictureColour colour_of(const AVFrame& picture);

// The scaler for turning `picture`, of colour `colour`, into
// `destination` at the same size. It is made at the first picture and kept;
// a picture of another size, pixel format or colour, or another destination,
// gets a new one, so a scaler never runs on a picture it was not made for.
// Null when swscale cannot convert the picture's format (then there is no
// scaler). Without `colour`, the picture's own (colour_of).
SwsContext* scaler_for_picture(PictureScaler& scaler, const AVFrame& picture,
                               const PictureColour& colour, AVPixelFormat destination);
SwsContext* scaler_for_picture(PictureScaler& scaler, const AVFrame& picture,
                               AVPixelFormat destination);

// The swscale flags of the scaler for pictures of `width`: bicubic, and
// where FFmpeg 5.1 has only its C YUV to RGB converters (every build but
// x86's) exact rounding for odd widths, because those converters leave the
// last column of an odd-width picture unwritten whatever room the rows have.
int picture_scaler_flags(int width);

// Converts the whole picture into `out` (colour as for scaler_for_picture), rows of width *
// bytes_per_pixel bytes with no gap, and writes nothing past them. False, with nothing written,
// when no scaler can be made or memory runs out. NV12 to BGR24 or BGRA runs the exact kernel
// (convert/nv12_rgb_exact.h) where it is proven: the scaler's bytes in one pass.
//
// CAVEAT: swscale's fast YUV to RGB converters (FFmpeg 5.1, x86) write rows
// in blocks of 16 pixels and take the destination line size as the room they
// have: on a tight row whose width is 8 to 15 past a multiple of 16 they write
// up to 8 pixels too far (past the caller's buffer on the last row), on one 1
// to 7 past it they leave the last pixels unwritten. Pictures whose width is
// no multiple of 16 are therefore converted into the scaler's conversion
// buffer, whose rows have room for a whole block more, and copied out.
bool scale_picture_to_packed(PictureScaler& scaler, const AVFrame& picture,
                             const PictureColour& colour, AVPixelFormat destination, uint8_t* out);
bool scale_picture_to_packed(PictureScaler& scaler, const AVFrame& picture,
                             AVPixelFormat destination, uint8_t* out);

}  // namespace qc
