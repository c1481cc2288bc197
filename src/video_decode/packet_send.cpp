/*
 * Lends the caller's bytes to FFmpeg through a reused packet and tells H.264 packets without
 * picture data apart from real decoding errors.
 */
#include "video_decode/packet_send.h"

#include "video_decode/annex_b.h"

namespace qc {

int send_packet(AVCodecContext* context, AVPacket* packet, const uint8_t* bytes, int length) {
  packet->data = const_cast<uint8_t*>(bytes);
  packet->size = length;
  const int sent = avcodec_send_packet(context, packet);
  // Cleared before the result is examined, so a failed send leaves no stale pointer either.
  packet->data = nullptr;
  packet->size = 0;
  if (sent == AVERROR_INVALIDDATA && context->codec_id == AV_CODEC_ID_H264 && bytes && length > 0 &&
      holds_only_non_picture_units(bytes, size_t(length), false)) {
    return kParameterSetsOnly;
  }
  return sent;
}

}  // namespace qc
