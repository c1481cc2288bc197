// The packet output contract shared by the video encoder and the hardware
// frame encoder: at most one packet per call, copied to the start of the
// caller's buffer with its length stored; "no packet yet" is success that
// writes nothing.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qc {

// The largest packet handed to a caller for a width x height picture:
// 4 bytes per pixel (8 with 4:4:4 input) plus 64 KiB for parameter sets and
// SEI. Lossless x264 on worst-case noise measures about 3 and 6 bytes per
// pixel, so the bound has a third in reserve; a packet beyond it is dropped
// and the call fails rather than writing past the buffer the caller was told
// to provide.
constexpr int64_t kPacketBoundHeaderBytes = 65536;
int64_t video_packet_bound(int width, int height, bool full_chroma);

// Copies one received packet out under the bound and releases it.
bool copy_packet_out(AVPacket* packet, int64_t bound, uint8_t* out, int32_t* length);

// Receives one packet from the encoder: EAGAIN and EOF are success with
// nothing written, any other error is failure.
bool receive_packet_out(AVCodecContext* context, AVPacket* packet, int64_t bound, uint8_t* out,
                        int32_t* length);

}  // namespace qc
