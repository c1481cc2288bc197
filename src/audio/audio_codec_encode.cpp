/*
 * Turns one block of interleaved 16-bit PCM into a packet. The samples are converted into the
 * record's reusable frame, the frame is sent to the codec, and the codec is then drained into the
 * caller's buffer.
 */
#include <cstring>

#include "audio/audio_codec.h"

namespace qc {

bool audio_encode(AudioCodec& codec, const uint8_t* pcm, int byte_count, uint8_t* output,
                  int32_t* output_length) {
  if (!codec.encoder || !pcm || !output || !output_length) return false;
  // Only a whole block is taken: stereo with 1024 samples needs exactly 4096 bytes.
  if (byte_count != codec.pcm_block_bytes) return false;

  // The codec may still hold a reference to the frame's buffers.
  AVFrame* frame = codec.frame.get();
  if (av_frame_make_writable(frame) < 0) return false;
  const uint8_t* in_planes[1] = {pcm};
  if (swr_convert(codec.converter.get(), frame->extended_data, codec.frame_samples, in_planes,
                  codec.frame_samples) != codec.frame_samples) {
    return false;
  }
  if (avcodec_send_frame(codec.context.get(), frame) < 0) return false;

  AVPacket* packet = codec.packet.get();
  for (;;) {
    const int result = avcodec_receive_packet(codec.context.get(), packet);
    // EAGAIN means the codec wants more input first; the call still succeeds, with output_length
    // left as it was.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    // The caller's buffer holds max_packet_bytes; nothing larger is written.
    if (packet->size > codec.max_packet_bytes) {
      av_packet_unref(packet);
      return false;
    }
    std::memcpy(output, packet->data, static_cast<size_t>(packet->size));
    *output_length = packet->size;
    av_packet_unref(packet);
  }
}

}  // namespace qc
