/*
 * Pairs the name of each fuzz target with its run function and its seed function in one table, and
 * reports a broken promise before ending the process.
 */
#include <cstdio>
#include <cstdlib>

#include "targets/fuzz_targets.h"

namespace qc_fuzz {

std::span<const Target> all_targets() {
  // Static because the returned span only points at the array, which must outlive the call.
  static const Target kTargets[] = {
      {"audio_decode", audio_decode, audio_decode_seeds},
      {"speex_decode", speex_decode, speex_decode_seeds},
      {"convert", convert, convert_seeds},
      {"video_decode_h264", video_decode_h264, video_decode_h264_seeds},
      {"video_decode_hevc", video_decode_hevc, video_decode_hevc_seeds},
      {"mjpeg_decode", mjpeg_decode, mjpeg_decode_seeds},
      {"window_decode_h264", window_decode_h264, window_decode_h264_seeds},
      {"window_decode_hevc", window_decode_hevc, window_decode_hevc_seeds},
  };
  return kTargets;
}

void broken_promise(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, condition);
  // Abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

}  // namespace qc_fuzz
