// The one record behind the video encoder, the video decoders (plain and
// window) and the MJPEG decoder, and its one release routine. Each kind fills
// the fields it uses and leaves the others empty.
#pragma once

#include <memory>

#include "convert/scaler_source_tail.h"
#include "frame/av_owned.h"

namespace qc {

struct Dxva2Host;  // the window decoder's device, decoder and surface pool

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

struct CodecObject {
  CodecContextPtr codec_context;
  ScalerPtr scaler;           // made at the first frame that needs a conversion
  FramePtr working_frame;     // encoder input, or decoder output
  FramePtr second_frame;      // the window decoder's transfer frame
  PacketPtr packet;           // reused by every call
  bool caller_flag1 = false;  // stored from the opening call, never read
  bool caller_flag2 = false;
  bool closed = false;             // set when release begins; work calls then return false
  AvBufferPtr<uint8_t> planes[3];  // tightly packed Y, U, V of a decoded picture
  bool planes_made = false;
  int pixel_format = AV_PIX_FMT_NONE;

  // Decoder fields.
  std::shared_ptr<Dxva2Host> dxva2_host;  // shared so surfaces can outlive a window change
  bool window_path = false;               // a window decoder when set
  BufferRefPtr hw_frames_context;
  bool key_frame_wait = false;
  // What the decoders' scaler was made for: a picture of another shape, or
  // another output layout, gets a new scaler instead of overrunning this one.
  PictureShape scaler_source;
  PictureColour scaler_colour;
  int scaler_destination = AV_PIX_FMT_NONE;
  // The decoders' converted picture when its rows cannot be written straight
  // into the caller's buffer (see picture_scaler.h).
  AvBufferPtr<uint8_t> conversion_buffer;
  size_t conversion_buffer_size = 0;
  // Threads of the decoders' scaler (the window decoder's download uses
  // more than one), and the frame that hands sws_scale_frame the output.
  int scaler_threads = 1;
  FramePtr scaler_output;
  BufferRefPtr scaler_output_buffer;
  // MJPEG decoder: its first picture, which every later one must match so
  // that the caller's buffers and the plane buffers fit.
  PictureShape first_picture;

  // Encoder fields.
  bool hardware = false;
  int vendor = 0;  // GpuVendor code given at opening
  int codec = 0;   // 0 is H.264, any other value HEVC
  // The packed layout the scaler was made for, so that a frame of the other
  // layout rebuilds it instead of being read with the wrong row size.
  int scaler_source_format = AV_PIX_FMT_NONE;
  // The last rows of a packed frame, copied with padding for the scaler;
  // sized when the scaler is made.
  ScalerSourceTail scaler_source_tail;
  // The opening arguments a hardware restart configures its new context from
  // (gop_size as applied: 90 for the AMD encoders).
  int width = 0;
  int height = 0;
  int frames_per_second = 0;
  int gop_size = 0;
  int quality = 0;
};

// Releases everything the record owns in a fixed order and then the record.
// A null record does nothing.
void release_codec_object(CodecObject* object) noexcept;

}  // namespace qc
