// Drives a video encoder through its exports and keeps what every call gave.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "quelmo_codecs.h"
#include "video_encode/packet_output.h"

namespace qc_test {

// x264 reports every open and close at info level; these programs only
// want FFmpeg's warnings.
inline const bool kQuietCodecLog = (av_log_set_level(AV_LOG_WARNING), true);

enum class Input { kI420, kBgr24, kBgra32 };

struct CallResult {
  bool ok = false;
  std::vector<uint8_t> packet;  // empty when the call gave no packet
};

// One encode call through the export for the input; the length is preset to
// 0 so that "no packet" shows.
inline CallResult encode_call(QcVideoEncoder* encoder, Input input,
                              const std::vector<uint8_t>& frame, bool key_frame,
                              size_t packet_capacity) {
  std::vector<uint8_t> buffer(packet_capacity);
  int32_t length = 0;
  QcBool ok = 0;
  const int32_t frame_length = static_cast<int32_t>(frame.size());
  switch (input) {
    case Input::kI420:
      ok = VideoEncodeYUV420P(encoder, frame.data(), frame_length, key_frame, buffer.data(),
                              &length);
      break;
    case Input::kBgr24:
      ok = VideoEncodeRGB24(encoder, frame.data(), frame_length, key_frame, buffer.data(), &length);
      break;
    case Input::kBgra32:
      ok =
          VideoEncodeRGBA32(encoder, frame.data(), frame_length, key_frame, buffer.data(), &length);
      break;
  }
  CallResult result;
  result.ok = ok != 0;
  if (result.ok) buffer.resize(static_cast<size_t>(length));
  if (result.ok) result.packet = std::move(buffer);
  return result;
}

inline std::vector<uint8_t> concatenate(const std::vector<CallResult>& calls) {
  std::vector<uint8_t> stream;
  for (const auto& call : calls)
    stream.insert(stream.end(), call.packet.begin(), call.packet.end());
  return stream;
}

}  // namespace qc_test
