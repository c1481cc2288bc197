/*
 * Moves at most one packet from an FFmpeg encoder to the caller, checking its size against a bound
 * derived from the picture before writing.
 */
#include "video_encode/packet_output.h"

#include <cstring>

namespace qc {

int64_t video_packet_bound(int width, int height, bool full_chroma) {
  if (width <= 0 || height <= 0) return kPacketBoundHeaderBytes;
  // Widened before multiplying, so 65536x65536 does not overflow int.
  const int64_t pixels = static_cast<int64_t>(width) * height;
  return pixels * (full_chroma ? 8 : 4) + kPacketBoundHeaderBytes;
}

bool copy_packet_out(AVPacket* packet, int64_t bound, uint8_t* out, int32_t* length) {
  const int size = packet->size;
  // Both outcomes unreference the packet, so the caller's reused AVPacket holds no data
  // afterwards.
  if (size < 0 || size > bound || (size > 0 && !packet->data)) {
    av_packet_unref(packet);
    return false;
  }
  if (size > 0) std::memcpy(out, packet->data, static_cast<size_t>(size));
  *length = size;
  av_packet_unref(packet);
  return true;
}

bool receive_packet_out(AVCodecContext* context, AVPacket* packet, int64_t bound, uint8_t* out,
                        int32_t* length) {
  const int result = avcodec_receive_packet(context, packet);
  // Length stays untouched here.
  if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
  if (result < 0) return false;
  return copy_packet_out(packet, bound, out, length);
}

}  // namespace qc
