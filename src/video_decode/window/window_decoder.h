// The window decoder: a decoder opened with a window decodes on the graphics
// adapter and draws every picture into that window; a caller that passes a
// buffer also gets the picture downloaded as packed B, G, R(, A).
#pragma once

#include <cstdint>
#include <memory>

#include "frame/av_owned.h"
#include "platform/video_device.h"
#include "quelmo_codecs.h"
#include "video_decode/picture_scaler.h"
#include "video_decode/window/ffmpeg_calls.h"

namespace qc {

struct AcceleratorHost;  // the device, decoder object and surface pool of one window

// The record behind a window decoder's handle.
struct WindowDecoder {
  CodecContextPtr codec_context;
  FramePtr working_frame;   // receives each decoded picture, a surface of the pool
  FramePtr transfer_frame;  // NV12 of the opening size: each downloaded picture lands here
  PacketPtr packet;         // pointing at the caller's bytes during each send
  PictureScaler scaler;     // made at the first download
  bool closed = false;      // set when release begins
  std::shared_ptr<AcceleratorHost> host;  // shared so surfaces can outlive a window change
  BufferRefPtr hw_frames_context;         // used only to download pictures
  bool key_frame_wait = false;            // set by a window change
};

// Opening on an explicit platform backend and FFmpeg call table (tests swap
// them); the handle form takes the platform's own. Null on failure, with
// LastErrorCode naming the failed step.
WindowDecoder* open_window_decoder(const VideoDeviceApi& api, const FfmpegCalls& ffmpeg,
                                   uint64_t window, int codec, int width, int height);
WindowDecoder* open_window_decoder(QcWindowHandle window, int codec, int width, int height);

bool window_decode(WindowDecoder* decoder, const uint8_t* packet, int packet_length,
                   uint8_t* picture, int32_t* picture_length, int bytes_per_pixel);

// Releases, in this order: the frames context, the working frame (its surface
// goes back to the pool), the transfer frame, the packet, the codec context
// (the pictures it still holds go back), the host, the scaler, the record.
// A null record does nothing.
void release_window_decoder(WindowDecoder* decoder);

void window_change_render_region(WindowDecoder* decoder, int x, int y, int width, int height);
void window_change_window(WindowDecoder* decoder, QcWindowHandle window);
int window_refresh(WindowDecoder* decoder);

// The codec context's get_format: the format the backend decodes surfaces in.
AVPixelFormat window_get_format(AVCodecContext* codec_context, const AVPixelFormat* offered);

// Whether a packet ends the wait for a key frame after a window change: one
// of its NAL units (behind a three- or four-byte start code, wherever it
// stands in the packet) is an IDR slice or a parameter set for H.264, an IRAP
// picture or a parameter set for HEVC.
bool ends_key_frame_wait(AVCodecID codec, const uint8_t* packet, int length);

}  // namespace qc
