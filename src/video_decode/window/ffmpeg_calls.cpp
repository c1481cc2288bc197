/*
 * Fills the table of FFmpeg calls with the library's own functions, for code that takes those
 * calls from a table.
 */
#include "video_decode/window/ffmpeg_calls.h"

namespace qc {

const FfmpegCalls& real_ffmpeg_calls() {
  // Built once, on first use, and shared by later callers.
  static const FfmpegCalls calls = {
      .find_decoder = avcodec_find_decoder,
      .alloc_context = avcodec_alloc_context3,
      .open_codec = avcodec_open2,
      .frame_alloc = av_frame_alloc,
      .frame_get_buffer = av_frame_get_buffer,
      .frame_make_writable = av_frame_make_writable,
      .packet_alloc = av_packet_alloc,
      .mallocz = av_mallocz,
      .calloc = av_calloc,
      .buffer_create = av_buffer_create,
  };
  return calls;
}

}  // namespace qc
