#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure.h"
#include "options.h"

struct VideoReport {
  std::string display;  // where it ran, in words
  int width = 0;
  int height = 0;
  bool window_path = true;  // false: the window decoder did not open
  int frames = 0;
  int stale_captures = 0;  // frames for which the capture found no new image
  double wall_seconds = 0;

  StageTimer scene{"test scene (drawn by the demo)"};
  StageTimer capture{"DxgiScreenCapCapture"};
  StageTimer encode_bgra{"VideoEncodeRGBA32"};
  StageTimer window_decode{"VideoDecodeToRGBA32, window decoder"};
  StageTimer convert{"RGBA32toI420ConverterAction"};
  StageTimer encode_i420{"VideoEncodeYUV420P"};
  StageTimer plain_decode{"VideoDecode, plain decoder"};

  int64_t bgra_packets = 0, bgra_bytes = 0;
  int64_t i420_packets = 0, i420_bytes = 0;
  PsnrStats bgra_psnr;     // window decoder's download against the capture
  PsnrStats i420_psnr;     // plain decoder's picture against the capture
  double window_psnr = 0;  // window contents against the decoded picture, last frame

  std::vector<std::string> files;
};

// Captures, encodes and decodes `o.duration` seconds of the desktop; writes
// frames.png. On failure returns false with a message in `error`.
bool run_video_road(const Options& o, VideoReport& report, std::string& error);
