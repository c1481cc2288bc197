// The Ogg container around Opus and Speex packets, so that the ffmpeg
// program can judge them: packets read from a file and a file written from
// packets (one logical stream).
#pragma once

#include <cstdint>
#include <vector>

namespace qc_test {

using Packets = std::vector<std::vector<uint8_t>>;

// The packets of the first logical stream, header packets included; empty
// when the bytes are not Ogg pages.
Packets ogg_packets(const std::vector<uint8_t>& file);

// One page per packet; granules[i] is the granule position of packet i's page.
std::vector<uint8_t> ogg_file(const Packets& packets, const std::vector<int64_t>& granules,
                              uint32_t serial);

}  // namespace qc_test
