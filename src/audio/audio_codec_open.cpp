#include <cstdint>
#include <initializer_list>
#include <memory>

#include "audio/audio_codec.h"
#include "quelmo_codecs.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace qc {
namespace {

constexpr int kAacFrameSamples = 1024;
constexpr int kOpusEncoderFrameLimit = 960;
// libopus decodes packets of up to 120 ms; the decoder runs at 48000 Hz.
constexpr int kOpusDecoderFrameLimit = 5760;
// FFmpeg's AAC encoder writes each packet into this many bytes per channel;
// at low rates its rate control passes the format's 6144 bits per channel.
constexpr int kAacMaxPacketBytesPerChannel = QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL;
// One Opus stream (1 or 2 channels): up to three 1275-byte frames in a packet.
constexpr int kOpusMaxPacketBytes = QC_OPUS_MAX_PACKET_BYTES;
constexpr int kOpusMaxChannels = 2;  // one stream: more needs a header the decoder never sees

// Raw AAC frames name their channel layout only for these counts; the other
// layouts travel in a program config element of the extradata, which the
// decoder is never given.
bool aac_channels_allowed(int channels) noexcept {
  switch (channels) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 8:
      return true;
    default:
      return false;
  }
}

struct AudioCodecDeleter {
  void operator()(AudioCodec* codec) const noexcept { release_audio_codec(codec); }
};
using AudioCodecPtr = std::unique_ptr<AudioCodec, AudioCodecDeleter>;

// The Opus frame durations libopus codes, in half milliseconds.
bool opus_duration_allowed(int sample_rate, int frame_samples) noexcept {
  if (sample_rate <= 0 || frame_samples <= 0) return false;
  const int64_t half_ms_scaled = int64_t{frame_samples} * 2000;
  if (half_ms_scaled % sample_rate != 0) return false;
  switch (half_ms_scaled / sample_rate) {
    case 5:
    case 10:
    case 20:
    case 40:
    case 80:
    case 120:
    case 160:
    case 200:
    case 240:
      return true;
    default:
      return false;
  }
}

// The codec's own planar float when it takes it, else interleaved float, else
// 16-bit, else whatever it lists first (libopus takes no planar input).
AVSampleFormat encoder_sample_format(const AVCodec* codec) noexcept {
  const AVSampleFormat* formats = codec->sample_fmts;
  if (!formats || *formats == AV_SAMPLE_FMT_NONE) return AV_SAMPLE_FMT_FLTP;
  for (AVSampleFormat wanted : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16}) {
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == wanted) return wanted;
    }
  }
  return formats[0];
}

// Same rate and layout on both sides: only the sample format changes.
SwrPtr make_converter(const AVChannelLayout& layout, int sample_rate, AVSampleFormat in_format,
                      AVSampleFormat out_format) {
  // FFmpeg 5.1 takes the layouts through non-const pointers but only reads them.
  AVChannelLayout* shared = const_cast<AVChannelLayout*>(&layout);
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, shared, out_format, sample_rate, shared, in_format, sample_rate, 0,
                          nullptr) < 0) {
    swr_free(&raw);
    return nullptr;
  }
  SwrPtr converter(raw);
  if (swr_init(converter.get()) < 0) return nullptr;
  return converter;
}

AudioCodecPtr open_common(bool encoder, bool opus, int sample_rate, int channels,
                          int frame_samples) {
  if (!audio_frame_samples_allowed(encoder, opus, sample_rate, frame_samples)) return nullptr;
  if (sample_rate <= 0 || channels <= 0) return nullptr;
  if (opus ? channels > kOpusMaxChannels : !aac_channels_allowed(channels)) return nullptr;

  AudioCodecPtr record(new AudioCodec);
  record->encoder = encoder;
  record->sample_rate = sample_rate;
  record->channels = channels;
  record->frame_samples = frame_samples;
  record->codec_id = opus ? AV_CODEC_ID_OPUS : AV_CODEC_ID_AAC;
  record->pcm_block_bytes = channels * frame_samples * 2;
  record->float_block_bytes = channels * frame_samples * 4;
  record->max_packet_bytes = opus ? kOpusMaxPacketBytes : kAacMaxPacketBytesPerChannel * channels;

  record->codec =
      encoder ? avcodec_find_encoder(record->codec_id) : avcodec_find_decoder(record->codec_id);
  if (!record->codec) return nullptr;
  record->context.reset(avcodec_alloc_context3(record->codec));
  AVCodecContext* context = record->context.get();
  if (!context) return nullptr;

  context->sample_fmt = encoder ? encoder_sample_format(record->codec) : AV_SAMPLE_FMT_FLTP;
  context->sample_rate = sample_rate;
  av_channel_layout_default(&context->ch_layout, channels);
  if (encoder && opus) {
    // libopus codes 20 ms frames unless told otherwise; one call's block is
    // one frame. Another Opus encoder may lack the option: the frame-size
    // check below then decides.
    av_opt_set_double(context, "frame_duration", frame_samples * 1000.0 / sample_rate,
                      AV_OPT_SEARCH_CHILDREN);
  }
  if (avcodec_open2(context, record->codec, nullptr) < 0) return nullptr;
  if (context->sample_rate != sample_rate || context->ch_layout.nb_channels != channels) {
    return nullptr;
  }
  record->codec_format = context->sample_fmt;
  if (record->codec_format == AV_SAMPLE_FMT_NONE) return nullptr;

  record->packet.reset(av_packet_alloc());
  record->frame.reset(av_frame_alloc());
  if (!record->packet || !record->frame) return nullptr;

  if (encoder) {
    const bool variable = (record->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    if (!variable && context->frame_size != frame_samples) return nullptr;
    AVFrame* frame = record->frame.get();
    frame->nb_samples = frame_samples;
    frame->format = context->sample_fmt;
    frame->sample_rate = sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0) return nullptr;
    if (av_frame_get_buffer(frame, 0) < 0) return nullptr;
    record->converter =
        make_converter(context->ch_layout, sample_rate, AV_SAMPLE_FMT_S16, context->sample_fmt);
  } else {
    record->packet_input.assign(
        static_cast<size_t>(record->float_block_bytes) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    record->converter =
        make_converter(context->ch_layout, sample_rate, context->sample_fmt, AV_SAMPLE_FMT_S16);
  }
  if (!record->converter) return nullptr;
  return record;
}

}  // namespace

bool audio_frame_samples_allowed(bool encoder, bool opus, int sample_rate,
                                 int frame_samples) noexcept {
  if (!opus) return frame_samples == kAacFrameSamples;
  const int limit = encoder ? kOpusEncoderFrameLimit : kOpusDecoderFrameLimit;
  return frame_samples <= limit && opus_duration_allowed(sample_rate, frame_samples);
}

AudioCodec* open_audio_encoder(bool opus, int sample_rate, int channels, int frame_samples) {
  return open_common(true, opus, sample_rate, channels, frame_samples).release();
}

AudioCodec* open_audio_decoder(bool opus, int sample_rate, int channels, int frame_samples) {
  return open_common(false, opus, sample_rate, channels, frame_samples).release();
}

void release_audio_codec(AudioCodec* codec) noexcept {
  if (!codec) return;
  if (codec->packet) {
    // The decoder's packet points into packet_input, which it does not own.
    codec->packet->data = nullptr;
    codec->packet->size = 0;
  }
  codec->packet.reset();
  codec->frame.reset();
  codec->converter.reset();
  codec->packet_input.clear();
  codec->context.reset();
  delete codec;
}

}  // namespace qc
