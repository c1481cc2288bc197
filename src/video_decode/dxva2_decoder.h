// The window decoder's record operations on an explicit platform backend and
// FFmpeg call table; window_decoder.h reaches them with the platform's own.
#pragma once

#include <cstdint>

#include "platform/video_device.h"
#include "video_decode/ffmpeg_calls.h"
#include "video_encode/codec_object.h"

namespace qc {

CodecObject* open_dxva2_decoder(const VideoDeviceApi& api, const FfmpegCalls& ffmpeg,
                                uint64_t window, int codec, int width, int height, bool flag1,
                                bool flag2);

// The codec context's get_format: the format the backend decodes surfaces in.
AVPixelFormat dxva2_get_format(AVCodecContext* codec_context, const AVPixelFormat* offered);

// Whether a packet ends the wait for a key frame after a window change: one
// of its NAL units (behind a three- or four-byte start code, wherever it
// stands in the packet) is an IDR slice or a parameter set for H.264, an IRAP
// picture or a parameter set for HEVC.
bool ends_key_frame_wait(AVCodecID codec, const uint8_t* packet, int length);

}  // namespace qc
