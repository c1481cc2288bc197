// H.264 and HEVC test streams made at test time with libx264 / libx265: a
// smooth moving picture, one packet per frame, Annex B with in-band
// parameter sets.
#pragma once

#include <cstdint>
#include <vector>

namespace qc::test {

struct EncodedStream {
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> packets;  // one per frame, in order
};

// codec 0 is H.264, 1 HEVC. Frame 0 and the frames listed in `key_frames`
// are IDR pictures preceded by their parameter sets; the others are P
// pictures. Empty packets are left out. No packets at all when the
// encoder is missing or does not open.
EncodedStream encode_stream(int codec, int width, int height, int frames,
                            const std::vector<int>& key_frames = {});

}  // namespace qc::test
