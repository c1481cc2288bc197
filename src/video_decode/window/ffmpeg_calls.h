// The FFmpeg calls that the window decoder's opening and surface pool make
// and whose failures it reports, gathered in one table so that every one of
// those failures can be produced on purpose. The decoder uses the real table;
// tests swap single entries.
#pragma once

#include <cstddef>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qc {

struct FfmpegCalls {
  const AVCodec* (*find_decoder)(AVCodecID id);
  AVCodecContext* (*alloc_context)(const AVCodec* codec);
  int (*open_codec)(AVCodecContext* context, const AVCodec* codec, AVDictionary** options);
  AVFrame* (*frame_alloc)();
  int (*frame_get_buffer)(AVFrame* frame, int align);
  int (*frame_make_writable)(AVFrame* frame);
  AVPacket* (*packet_alloc)();
  void* (*mallocz)(size_t size);
  void* (*calloc)(size_t count, size_t size);
  AVBufferRef* (*buffer_create)(uint8_t* data, size_t size,
                                void (*free)(void* opaque, uint8_t* data), void* opaque, int flags);
};

const FfmpegCalls& real_ffmpeg_calls();

}  // namespace qc
