// FFmpeg as the independent judge of the audio families: whole-stream
// resampling, Opus packets of a chosen duration, and Speex both ways. On
// Linux these run the ffmpeg program (Ogg around the packets); each returns
// an empty result when the referee cannot run.
#pragma once

#include <cstdint>
#include <vector>

#include "support/ogg.h"

namespace qc_test {

// Interleaved 16-bit PCM at in_rate resampled as one stream to out_rate mono.
std::vector<uint8_t> referee_resample(const std::vector<uint8_t>& s16, int in_rate, int channels,
                                      int out_rate);

// libopus packets of frame_ms each (2.5 to 120) from interleaved 16-bit PCM
// at 48000 Hz, header packets left out.
Packets referee_opus_packets(const std::vector<uint8_t>& s16, int channels, double frame_ms);

// False where the referee has no Speex (the Windows build's FFmpeg).
bool referee_has_speex();

// libspeex packets (one frame each, header packets left out) from mono
// 16-bit PCM at 8000 Hz (narrowband) or 16000 Hz (wideband).
Packets referee_speex_packets(const std::vector<uint8_t>& s16, int rate);

// Mono 16-bit PCM decoded by libspeex from packets of one frame each.
std::vector<uint8_t> referee_speex_decode(const Packets& packets, int rate);

}  // namespace qc_test
