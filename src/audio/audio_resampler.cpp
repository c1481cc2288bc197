#include "audio/audio_resampler.h"

#include <cstring>
#include <memory>

#include "frame/log_hook.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace qc {
namespace {

void report(const char* message) noexcept {
  log_or_stderr(QC_LOG_ERROR, message);
}

}  // namespace

AudioResampler* open_audio_resampler(int input_sample_rate, int input_channels,
                                     int input_bit_number) {
  AVSampleFormat input_format;
  if (input_bit_number == 16) {
    input_format = AV_SAMPLE_FMT_S16;
  } else if (input_bit_number == 32) {
    input_format = AV_SAMPLE_FMT_FLT;  // 32-bit float, not 32-bit integer
  } else {
    report("The value of input_bitNumber not supported ");
    return nullptr;
  }

  // Each block holds rate / 100 samples: converting from that many per 10 ms
  // turns every block into exactly 160 samples, where the true rate would
  // leave blocks short (110 samples at 11025 Hz make 159.6) and the stream
  // would drift against the calls.
  const int block_samples = input_sample_rate / 100;
  if (block_samples <= 0 || input_sample_rate > kResamplerMaxInputRate) return nullptr;
  const int converter_rate = block_samples * 100;

  AVChannelLayout out_layout;
  AVChannelLayout in_layout;
  av_channel_layout_default(&out_layout, 1);
  av_channel_layout_default(&in_layout, input_channels);
  SwrContext* raw = nullptr;
  const int made = swr_alloc_set_opts2(&raw, &out_layout, AV_SAMPLE_FMT_S16, kResamplerOutputRate,
                                       &in_layout, input_format, converter_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  SwrPtr converter(raw);
  if (made < 0 || !converter) {
    report("Failed to allocate swr context");
    return nullptr;
  }
  // Rates, channel counts or layouts the converter cannot take fail here; a
  // resampler that could never convert is not handed out.
  if (swr_init(converter.get()) < 0) return nullptr;

  auto resampler = std::make_unique<AudioResampler>();
  resampler->converter = std::move(converter);
  resampler->input_sample_rate = input_sample_rate;
  return resampler.release();
}

bool resample_10ms(AudioResampler& resampler, const uint8_t* input, int input_offset,
                   uint8_t* output) {
  if (!resampler.converter || !input || !output || input_offset < 0) return false;
  SwrContext* converter = resampler.converter.get();

  uint8_t* out_planes[1] = {output};
  const uint8_t* in_planes[1] = {input + input_offset};
  int produced = swr_convert(converter, out_planes, kResamplerOutputSamples, in_planes,
                             resampler.input_sample_rate / 100);
  if (produced < 0) {
    report("Failed to convert samples");
    return false;
  }
  // Hand out what the converter still holds. The input stays non-null: a
  // null input asks libswresample to flush, which pads the stream with
  // mirrored samples and breaks its continuity at the next block.
  while (produced < kResamplerOutputSamples) {
    uint8_t* rest[1] = {output + 2 * produced};
    const int more = swr_convert(converter, rest, kResamplerOutputSamples - produced, in_planes, 0);
    if (more <= 0) break;
    produced += more;
  }
  // Only the start of the stream comes out short, by the filter's delay (the
  // first block; the first few at a few kHz, where the delay passes a block):
  // the samples go to the end of the block and its start repeats what
  // preceded them, silence at first. No byte is stale and nothing jumps.
  if (produced < kResamplerOutputSamples) {
    const size_t missing = size_t(kResamplerOutputSamples - produced);
    std::memmove(output + 2 * missing, output, 2 * size_t(produced));
    for (size_t i = 0; i < missing; ++i) std::memcpy(output + 2 * i, &resampler.last_sample, 2);
  }
  std::memcpy(&resampler.last_sample, output + 2 * (kResamplerOutputSamples - 1), 2);
  return true;
}

void release_audio_resampler(AudioResampler* resampler) noexcept {
  if (!resampler) return;
  resampler->converter.reset();
  delete resampler;
}

}  // namespace qc
