// The test streams of the window decoder tests, made with the shared stream
// helper.
#pragma once

#include <vector>

#include "support/video_streams.h"

namespace qc::test {

struct EncodedStream {
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> packets;  // one per frame
};

// codec 0 is H.264, 1 HEVC; frame 0 and `key_frames` are IDR pictures with
// their parameter sets in front.
inline EncodedStream encode_stream(int codec, int width, int height, int frames,
                                   const std::vector<int>& key_frames = {}) {
  qc_test::VideoSettings settings;
  settings.encoder = codec == 0 ? "libx264" : "libx265";
  settings.width = width;
  settings.height = height;
  settings.frames = frames;
  settings.key_frames = key_frames;
  return {width, height, qc_test::encode_video(settings)};
}

}  // namespace qc::test
