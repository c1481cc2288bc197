// The audio referee on Windows, where the ffmpeg program cannot run under
// wine: FFmpeg's libswresample and its libopus encoder in-process, code of
// FFmpeg's and libopus's, not of this library. That FFmpeg has no Speex.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstring>

#include "frame/av_owned.h"
#include "support/audio_referee.h"

namespace qc_test {

std::vector<uint8_t> referee_resample(const std::vector<uint8_t>& s16, int in_rate, int channels,
                                      int out_rate) {
  AVChannelLayout in_layout, out_layout;
  av_channel_layout_default(&in_layout, channels);
  av_channel_layout_default(&out_layout, 1);
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, &out_layout, AV_SAMPLE_FMT_S16, out_rate, &in_layout,
                          AV_SAMPLE_FMT_S16, in_rate, 0, nullptr) < 0) {
    // The pointer has no owner until SwrPtr takes it below, so this path frees it by hand.
    swr_free(&raw);
    return {};
  }
  qc::SwrPtr converter(raw);
  if (swr_init(converter.get()) < 0) return {};
  // Counts samples per channel at two bytes each: 960 bytes of stereo make 240. An incomplete last
  // frame is dropped.
  const int in_samples = int(s16.size() / size_t(2 * channels));
  // One buffer serves both conversion calls below, sized from swresample's upper estimate plus a
  // margin, at two bytes per mono sample.
  std::vector<uint8_t> out(size_t(swr_get_out_samples(converter.get(), in_samples) + 64) * 2);
  uint8_t* out_planes[1] = {out.data()};
  const uint8_t* in_planes[1] = {s16.data()};
  const int first =
      swr_convert(converter.get(), out_planes, int(out.size() / 2), in_planes, in_samples);
  if (first < 0) return {};
  // The second call has no input and drains the samples the resampler still holds. It must write
  // after the first call's output, and its capacity shrinks by the same number of samples.
  out_planes[0] = out.data() + 2 * size_t(first);
  const int rest =
      swr_convert(converter.get(), out_planes, int(out.size() / 2) - first, nullptr, 0);
  if (rest < 0) return {};
  out.resize(2 * size_t(first + rest));
  return out;
}

Packets referee_opus_packets(const std::vector<uint8_t>& s16, int channels, double frame_ms) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
  if (!codec) return {};
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  qc::FramePtr frame(av_frame_alloc());
  qc::PacketPtr packet(av_packet_alloc());
  if (!context || !frame || !packet) return {};
  context->sample_rate = 48000;
  context->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&context->ch_layout, channels);
  // Must be set before the codec opens, because opening derives frame_size from it: 20 ms at 48000
  // Hz gives 960 samples.
  av_opt_set_double(context->priv_data, "frame_duration", frame_ms, 0);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return {};

  Packets packets;
  auto receive_all = [&] {
    while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
      // Copies the bytes out before the unref releases them.
      packets.emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet.get());
    }
  };
  const size_t frame_bytes = size_t(context->frame_size) * size_t(channels) * 2;
  // Sends whole frames only, so a tail shorter than frame_bytes is not encoded. A 20 ms stereo
  // frame is 960 * 2 * 2 = 3840 bytes.
  for (size_t at = 0; at + frame_bytes <= s16.size(); at += frame_bytes) {
    // The unref at the end of each pass resets these fields, and av_frame_get_buffer needs them to
    // size the buffer, so they are set anew for each frame.
    frame->nb_samples = context->frame_size;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 48000;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0) {
      return {};
    }
    std::memcpy(frame->data[0], s16.data() + at, frame_bytes);
    if (avcodec_send_frame(context.get(), frame.get()) < 0) return {};
    av_frame_unref(frame.get());
    receive_all();
  }
  // A null frame tells the encoder that input has ended, which releases the packets it was still
  // holding.
  avcodec_send_frame(context.get(), nullptr);
  receive_all();
  return packets;
}

bool referee_has_speex() {
  return false;
}

Packets referee_speex_packets(const std::vector<uint8_t>&, int) {
  return {};
}

std::vector<uint8_t> referee_speex_decode(const Packets&, int) {
  return {};
}

}  // namespace qc_test
