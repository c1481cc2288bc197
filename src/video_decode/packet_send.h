// The decoders' one way of handing a caller's packet to FFmpeg.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qc {

// What send_packet returns for an H.264 packet of parameter sets alone:
// FFmpeg keeps them but answers "invalid data", where other decoders report
// a packet taken without a picture.
inline constexpr int kParameterSetsOnly = 1;

// Sends `length` bytes as one packet through `packet`, pointed at the
// caller's bytes for the call only: not reference-counted, so FFmpeg copies
// them (with its padding) when it keeps them. Returns avcodec_send_packet's
// result, or kParameterSetsOnly.
int send_packet(AVCodecContext* context, AVPacket* packet, const uint8_t* bytes, int length);

}  // namespace qc
