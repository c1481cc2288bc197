#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure.h"
#include "options.h"

// One codec's round trip: its packets, bytes and the SNR of what came back.
struct RoundTrip {
  RoundTrip(const char* encode_name, const char* decode_name)
      : encode{encode_name}, decode{decode_name} {}
  StageTimer encode;
  StageTimer decode;
  int64_t packets = 0;
  int64_t bytes = 0;
  AlignedSnr snr;
};

struct AudioReport {
  double seconds = 0;
  StageTimer resample{"AudioResamplerAction10ms"};
  RoundTrip speex{"SpeexEncode", "SpeexDecode"};
  int64_t speex_frames = 0;
  int64_t speex_dropped = 0;  // judged silent by the VAD: no packet
  RoundTrip aac{"AudioCodec_Encode, AAC", "AudioCodec_Decode, AAC"};
  RoundTrip opus{"AudioCodec_Encode, Opus", "AudioCodec_Decode, Opus"};
  std::vector<std::string> files;
};

// Synthesizes `o.duration` seconds of speech-like sound and sends it along
// the audio road; writes the WAV files. On failure returns false with a
// message in `error`.
bool run_audio_road(const Options& o, AudioReport& report, std::string& error);
