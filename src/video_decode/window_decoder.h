// The window decoder as the video decoder exports reach it: a decoder opened
// with a window decodes on the graphics adapter and draws every picture into
// that window. Its handles carry the window-path flag.
#pragma once

#include <cstdint>

#include "quelmo_codecs.h"
#include "video_encode/codec_object.h"

namespace qc {

CodecObject* open_window_decoder(QcWindowHandle window, int codec, int width, int height,
                                 bool flag1, bool flag2);
bool window_decode(CodecObject* object, const uint8_t* packet, int packet_length, uint8_t* picture,
                   int32_t* picture_length, int bytes_per_pixel);
void release_window_decoder(CodecObject* object);
void window_change_render_region(CodecObject* object, int x, int y, int width, int height);
void window_change_window(CodecObject* object, QcWindowHandle window);
int window_refresh(CodecObject* object);

}  // namespace qc
