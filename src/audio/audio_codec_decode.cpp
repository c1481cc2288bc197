/*
 * Turns one AAC or Opus packet into interleaved 16-bit PCM. The packet goes through the record's
 * padded buffer into the codec, and what the codec gives back is checked, then converted straight
 * into the caller's block. A true result does not by itself mean samples were written:
 * output_length stays untouched when the codec had nothing to give.
 */
#include <cstring>

#include "audio/audio_codec.h"

namespace qc {
namespace {

// A frame the converter and the caller's block can take whole.
bool frame_fits(const AudioCodec& codec, const AVFrame& frame) noexcept {
  return frame.format == codec.codec_format && frame.ch_layout.nb_channels == codec.channels &&
         frame.nb_samples > 0 && frame.nb_samples <= codec.frame_samples;
}

}  // namespace

bool audio_decode(AudioCodec& codec, const uint8_t* packet_data, int byte_count, uint8_t* output,
                  int32_t* output_length) {
  if (codec.encoder) return false;
  if (byte_count <= 0) return true;  // nothing to decode, nothing touched
  if (!packet_data || !output || !output_length) return false;
  // packet_input was sized at open to this limit plus padding, so the copy cannot overrun it:
  // stereo with 1024 samples allows 8192 bytes.
  if (byte_count > codec.float_block_bytes) return false;

  std::memcpy(codec.packet_input.data(), packet_data, static_cast<size_t>(byte_count));
  AVPacket* packet = codec.packet.get();
  packet->data = codec.packet_input.data();
  packet->size = byte_count;
  const int sent = avcodec_send_packet(codec.context.get(), packet);
  // The packet only borrows packet_input, so the pointer is dropped before either outcome is
  // handled.
  packet->data = nullptr;
  packet->size = 0;
  if (sent < 0) return false;

  AVFrame* frame = codec.frame.get();
  for (;;) {
    const int result = avcodec_receive_frame(codec.context.get(), frame);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    if (!frame_fits(codec, *frame)) {
      av_frame_unref(frame);
      return false;
    }
    uint8_t* out_planes[1] = {output};
    const int produced =
        swr_convert(codec.converter.get(), out_planes, codec.frame_samples,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    av_frame_unref(frame);
    if (produced < 0) return false;
    *output_length = produced * codec.channels * 2;
  }
}

}  // namespace qc
