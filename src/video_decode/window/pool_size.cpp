/*
 * Gives a codec's surface alignment in pixels and the number of surfaces in its pool.
 */
#include "video_decode/window/pool_size.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qc {

int surface_alignment(AVCodecID codec) {
  if (codec == AV_CODEC_ID_MPEG2VIDEO) return 32;
  if (codec == AV_CODEC_ID_HEVC) return 128;
  return 16;
}

// H.264 with 8 frame threads gives 4 + 16 + 8 = 28; without frame threading, 20.
int surface_count(AVCodecID codec, int thread_count, int active_thread_type) {
  int count = 4;
  if (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC) {
    count += 16;
  } else if (codec == AV_CODEC_ID_VP9) {
    count += 8;
  } else {
    count += 2;
  }
  if (active_thread_type & FF_THREAD_FRAME) count += thread_count;
  return count;
}

}  // namespace qc
