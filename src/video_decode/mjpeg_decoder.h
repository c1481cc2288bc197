// The MJPEG camera decoder: one JPEG image per call to packed B, G, R(, A)
// and, for 4:2:0 and 4:2:2 images, an I420 copy.
#pragma once

#include <cstdint>

#include "frame/av_owned.h"
#include "video_decode/picture_scaler.h"

namespace qc {

// The record behind an MJpegDecoder handle.
struct MjpegDecoder {
  CodecContextPtr codec_context;
  FramePtr working_frame;          // receives each decoded picture
  PacketPtr packet;                // reused by every call, pointing at the caller's bytes
  PictureScaler scaler;            // made at the first picture converted to colour
  bool closed = false;             // set when release begins; decode calls then return false
  AvBufferPtr<uint8_t> planes[3];  // tightly packed Y, U, V of a decoded picture
  bool planes_made = false;
  // The first picture, which every later one must match so that the
  // caller's buffers and the plane buffers fit.
  PictureShape first_picture;
};

// Null on any failure, with everything made released.
MjpegDecoder* open_mjpeg_decoder(int width, int height);

// `colour` (3 or 4 bytes per pixel) and `i420` may each be null.
bool mjpeg_decode(MjpegDecoder* decoder, const uint8_t* image, int length, uint8_t* colour,
                  int bytes_per_pixel, uint8_t* i420);

// Releases the working frame, the packet, the codec context, the scaler and
// the plane buffers, in that order, then the record. A null record does
// nothing.
void release_mjpeg_decoder(MjpegDecoder* decoder) noexcept;

}  // namespace qc
