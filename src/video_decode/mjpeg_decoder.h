// The MJPEG camera decoder: one JPEG image per call to packed B, G, R(, A)
// and, for 4:2:0 and 4:2:2 images, an I420 copy.
#pragma once

#include <cstdint>

#include "video_encode/codec_object.h"

namespace qc {

// Null on any failure, with everything made released.
CodecObject* open_mjpeg_decoder(int width, int height, bool caller_flag1, bool caller_flag2);

// `colour` (3 or 4 bytes per pixel) and `i420` may each be null.
bool mjpeg_decode(CodecObject* object, const uint8_t* image, int length, uint8_t* colour,
                  int bytes_per_pixel, uint8_t* i420);

}  // namespace qc
