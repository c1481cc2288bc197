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

  // Road 1 end to end: pictures shown by the window decoder, the time from
  // the first capture to the last picture, and the latency from the
  // capture's return to the window decoder's.
  int64_t shown = 0;
  double pipeline_seconds = 0;
  double latency_seconds_sum = 0;
  double latency_seconds_max = 0;

  int64_t bgra_packets = 0, bgra_bytes = 0;
  int64_t i420_packets = 0, i420_bytes = 0;
  PsnrStats bgra_psnr;     // window decoder's download against the capture
  PsnrStats i420_psnr;     // plain decoder's picture against the capture
  double window_psnr = 0;  // window contents against the decoded picture, last frame

  std::vector<std::string> files;
};

// Captures and encodes `o.duration` seconds of the desktop on this thread
// while a receiver thread decodes the packets into the window (road 1), and
// a low-priority thread converts, encodes and decodes what frames it can
// through the I420 input (road 2, for comparison); writes frames.png. On
// failure returns false with a message in `error`.
bool run_video_road(const Options& o, VideoReport& report, std::string& error);
