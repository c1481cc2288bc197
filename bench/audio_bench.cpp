// Real-time factor (seconds of audio per second of CPU, the "rtf" counter) of
// the audio exports, each beside the same codec driven directly through
// libavcodec, libswresample or libspeex with the same settings. The direct
// runs feed the codec its own sample format, so the gap is what the export
// adds: the 16-bit conversion, the copies and the checks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "frame/av_owned.h"
#include "quelmo_codecs.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

namespace {

// A voice-like test signal: a chirp under band-limited noise, interleaved.
std::vector<int16_t> test_pcm(int sample_rate, int channels, int samples) {
  // The generator restarts from the same seed on each call, so two calls with equal arguments
  // return the same samples. That is what lets an export run and its direct twin be compared on
  // identical input.
  std::mt19937 random(42);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::vector<int16_t> out(size_t(samples) * size_t(channels));
  for (int i = 0; i < samples; ++i) {
    const double t = double(i) / sample_rate;
    // The phase 200t + 800t² gives a frequency of 200 + 1600t Hz. It starts at 200 Hz, passes 1800
    // Hz after one second and reaches 3400 Hz at the end of a two-second clip.
    const double v =
        0.3 * std::sin(2.0 * std::numbers::pi * (200.0 * t + 800.0 * t * t)) + noise(random);
    // Both channels of a stereo clip carry the same value, since the noise is drawn once per
    // sample time. With two channels, sample 3 of channel 1 lands at index 3 * 2 + 1 = 7.
    for (int c = 0; c < channels; ++c) {
      // Gaussian noise has no upper bound, so the sum is clamped before scaling. The result then
      // stays within ±32000, which fits in 16 bits.
      out[size_t(i) * size_t(channels) + size_t(c)] =
          int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32000.0));
    }
  }
  return out;
}

// This counter kind multiplies the value by the number of iterations and divides by the elapsed
// time. At 1024 / 48000 = 0.0213 s of audio per iteration, 1000 iterations in 0.1 s of CPU time
// give an rtf of about 213.
void set_rtf(benchmark::State& state, double audio_seconds_per_iteration) {
  state.counters["rtf"] = benchmark::Counter(audio_seconds_per_iteration,
                                             benchmark::Counter::kIsIterationInvariantRate);
}

// The frame field counts samples per channel, so buffer sizes have to multiply it by channels, and
// by 2 again where they are in bytes.
struct CodecCase {
  int opus, rate, channels, frame;
};
// Arguments: codec (0 AAC, 1 Opus), channels.
CodecCase codec_case(const benchmark::State& state) {
  const int opus = int(state.range(0));
  // An Opus frame of 960 samples is 20 ms at 48 kHz, while an AAC frame of 1024 is about 21.3 ms.
  // Iterations of the two codecs therefore cover different amounts of audio, and rtf evens that
  // out.
  return CodecCase{opus, 48000, int(state.range(1)), opus ? 960 : 1024};
}

constexpr int kSeconds = 2;  // the clip cycled through

// Packets of the clip, made once through the export encoder.
std::vector<std::vector<uint8_t>> encode_clip(const CodecCase& c) {
  QcAudioCodec* encoder = AudioCodec_OpenEncoder(c.opus, c.rate, c.channels, c.frame);
  const auto pcm = test_pcm(c.rate, c.channels, c.rate * kSeconds);
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> packet(8192);
  const size_t block = size_t(c.channels) * size_t(c.frame);
  // A block counts 16-bit values across all channels, and an incomplete block at the end is
  // dropped. The clip has 96000 samples per channel, so Opus gets exactly 100 blocks and AAC gets
  // 93, with 768 samples per channel unused.
  for (size_t at = 0; at + block <= pcm.size(); at += block) {
    // The length is reset before each call so that a value from the previous block can't be taken
    // for a new packet. Only positive lengths are stored, so there may be fewer packets than
    // blocks.
    int32_t length = -1;
    AudioCodec_Encode(encoder, reinterpret_cast<const uint8_t*>(pcm.data() + at),
                      int32_t(block * 2), packet.data(), &length);
    if (length > 0) packets.emplace_back(packet.begin(), packet.begin() + length);
  }
  AudioCodec_CloseCodec(encoder);
  return packets;
}

// ---- AAC / Opus encoders ---------------------------------------------------

void BM_Export_AudioEncode(benchmark::State& state) {
  const CodecCase c = codec_case(state);
  QcAudioCodec* encoder = AudioCodec_OpenEncoder(c.opus, c.rate, c.channels, c.frame);
  if (!encoder) return state.SkipWithError("open failed");
  const auto pcm = test_pcm(c.rate, c.channels, c.rate * kSeconds);
  const size_t block = size_t(c.channels) * size_t(c.frame);
  std::vector<uint8_t> packet(8192);
  size_t at = 0;
  for (auto _ : state) {
    // The clip restarts when no whole block is left, but the encoder stays open. Its state carries
    // across the jump, as it does between any two blocks.
    if (at + block > pcm.size()) at = 0;
    int32_t length = 0;
    AudioCodec_Encode(encoder, reinterpret_cast<const uint8_t*>(pcm.data() + at),
                      int32_t(block * 2), packet.data(), &length);
    benchmark::DoNotOptimize(length);
    at += block;
  }
  set_rtf(state, double(c.frame) / c.rate);
  AudioCodec_CloseCodec(encoder);
}

// The codec the export finds, opened the way libavcodec's examples do, fed
// frames already in its own sample format.
void BM_Direct_AudioEncode(benchmark::State& state) {
  const CodecCase c = codec_case(state);
  const AVCodec* codec = avcodec_find_encoder(c.opus ? AV_CODEC_ID_OPUS : AV_CODEC_ID_AAC);
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  // The sample format is interleaved float for Opus and planar float for AAC. It has to be set
  // before avcodec_open2, which rejects a format the chosen encoder doesn't support.
  context->sample_fmt = c.opus ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
  context->sample_rate = c.rate;
  av_channel_layout_default(&context->ch_layout, c.channels);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return state.SkipWithError("open failed");

  // The clip converted once into frames of the codec's format.
  const auto pcm = test_pcm(c.rate, c.channels, c.rate * kSeconds);
  std::vector<qc::FramePtr> frames;
  qc::SwrPtr converter;
  {
    SwrContext* raw = nullptr;
    // Layout and rate are the same on both sides, so the converter changes only the sample format.
    // With no resampling, c.frame samples in give c.frame samples out, and each frame is filled by
    // one call.
    swr_alloc_set_opts2(&raw, &context->ch_layout, context->sample_fmt, c.rate, &context->ch_layout,
                        AV_SAMPLE_FMT_S16, c.rate, 0, nullptr);
    converter.reset(raw);
    swr_init(converter.get());
  }
  const size_t block = size_t(c.channels) * size_t(c.frame);
  for (size_t at = 0; at + block <= pcm.size(); at += block) {
    qc::FramePtr frame(av_frame_alloc());
    // The sample count, format and channel layout must be in place before av_frame_get_buffer,
    // which works out the buffer size from them.
    frame->nb_samples = c.frame;
    frame->format = context->sample_fmt;
    frame->sample_rate = c.rate;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    av_frame_get_buffer(frame.get(), 0);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pcm.data() + at)};
    swr_convert(converter.get(), frame->extended_data, c.frame, in, c.frame);
    frames.push_back(std::move(frame));
  }
  qc::PacketPtr packet(av_packet_alloc());
  size_t index = 0;
  for (auto _ : state) {
    // Sending a frame makes the encoder take its own reference to the data, so the vector keeps
    // its frames and the same ones can be sent again on each pass through the clip.
    avcodec_send_frame(context.get(), frames[index++ % frames.size()].get());
    // One frame in doesn't have to mean one packet out, because an encoder may hold audio back.
    // Reading until nothing is left keeps the encoder ready to accept the next frame.
    while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
      benchmark::DoNotOptimize(packet->size);
      av_packet_unref(packet.get());
    }
  }
  set_rtf(state, double(c.frame) / c.rate);
}

// ---- AAC / Opus decoders ---------------------------------------------------

void BM_Export_AudioDecode(benchmark::State& state) {
  const CodecCase c = codec_case(state);
  const auto packets = encode_clip(c);
  QcAudioCodec* decoder = AudioCodec_OpenDecoder(c.opus, c.rate, c.channels, c.frame);
  // The empty check also protects the loop, where the index is taken modulo packets.size().
  if (!decoder || packets.empty()) return state.SkipWithError("open failed");
  // The buffer has room for one decoded frame of 16-bit samples: for stereo AAC that is 2 * 1024 *
  // 2 = 4096 bytes. Each iteration overwrites it.
  std::vector<uint8_t> pcm(size_t(c.channels) * size_t(c.frame) * 2);
  size_t index = 0;
  for (auto _ : state) {
    const auto& packet = packets[index++ % packets.size()];
    int32_t length = 0;
    AudioCodec_Decode(decoder, packet.data(), int32_t(packet.size()), pcm.data(), &length);
    benchmark::DoNotOptimize(length);
  }
  set_rtf(state, double(c.frame) / c.rate);
  AudioCodec_CloseCodec(decoder);
}

void BM_Direct_AudioDecode(benchmark::State& state) {
  const CodecCase c = codec_case(state);
  const auto packets = encode_clip(c);
  const AVCodec* codec = avcodec_find_decoder(c.opus ? AV_CODEC_ID_OPUS : AV_CODEC_ID_AAC);
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  // The packets come without a container to describe them, so the rate and channel layout are set
  // on the context before it is opened.
  context->sample_rate = c.rate;
  av_channel_layout_default(&context->ch_layout, c.channels);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return state.SkipWithError("open failed");
  qc::PacketPtr packet(av_packet_alloc());
  qc::FramePtr frame(av_frame_alloc());
  size_t index = 0;
  for (auto _ : state) {
    const auto& bytes = packets[index++ % packets.size()];
    // libavcodec needs padding bytes after the packet data, which the vectors don't provide.
    // av_new_packet allocates them, so this run's timing includes one allocation and one copy per
    // packet.
    av_new_packet(packet.get(), int(bytes.size()));
    std::memcpy(packet->data, bytes.data(), bytes.size());
    avcodec_send_packet(context.get(), packet.get());
    // The decoder holds its own reference if it needs one. Without this unref, the next
    // av_new_packet would overwrite the pointer and leak the buffer.
    av_packet_unref(packet.get());
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      benchmark::DoNotOptimize(frame->data[0]);
      av_frame_unref(frame.get());
    }
  }
  set_rtf(state, double(c.frame) / c.rate);
}

// ---- Resampler ---------------------------------------------------------------

// Arguments: input rate, channels, bits.
void BM_Export_Resampler(benchmark::State& state) {
  const int rate = int(state.range(0)), channels = int(state.range(1)), bits = int(state.range(2));
  QcAudioResampler* resampler = AudioResamplerOpen(rate, channels, bits);
  if (!resampler) return state.SkipWithError("open failed");
  // This is 10 ms of input in bytes. For 48000 Hz, stereo, 32 bits it is 480 * 2 * 4 = 3840, and
  // for 44100 Hz, stereo, 16 bits it is 441 * 2 * 2 = 1764.
  const size_t block_bytes = size_t(rate / 100) * size_t(channels) * size_t(bits / 8);
  // A hundred blocks make one second, the length asked of test_pcm. The sizes match only because
  // the rates divide evenly by 100, and the copy below relies on that to stay inside pcm.
  std::vector<uint8_t> input(block_bytes * 100);
  const auto pcm = test_pcm(rate, channels, rate);
  if (bits == 16) {
    std::memcpy(input.data(), pcm.data(), input.size());
  } else {
    auto* f = reinterpret_cast<float*>(input.data());
    // In the other branch the input is 32-bit float, one per PCM value. Dividing by 32768 maps the
    // 16-bit range to -1.0 up to just under 1.0.
    for (size_t i = 0; i < input.size() / 4; ++i) f[i] = float(pcm[i]) / 32768.0f;
  }
  uint8_t output[320];
  size_t at = 0;
  for (auto _ : state) {
    if (at + block_bytes > input.size()) at = 0;
    // The position is passed as a byte offset next to the start of the buffer, whereas the direct
    // run adds it to the pointer itself.
    AudioResamplerAction10ms(resampler, input.data(), int32_t(at), output);
    benchmark::DoNotOptimize(output[0]);
    at += block_bytes;
  }
  set_rtf(state, 0.01);
  AudioResamplerClose(resampler);
}

void BM_Direct_Resampler(benchmark::State& state) {
  const int rate = int(state.range(0)), channels = int(state.range(1)), bits = int(state.range(2));
  AVChannelLayout in_layout, out_layout;
  av_channel_layout_default(&in_layout, channels);
  av_channel_layout_default(&out_layout, 1);
  SwrContext* raw = nullptr;
  // The output side is fixed at 16 kHz mono 16-bit, whatever the input. Ten milliseconds of that
  // is 160 samples, or the 320 bytes of the output array.
  swr_alloc_set_opts2(&raw, &out_layout, AV_SAMPLE_FMT_S16, 16000, &in_layout,
                      bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT, rate, 0, nullptr);
  qc::SwrPtr converter(raw);
  if (swr_init(converter.get()) < 0) return state.SkipWithError("open failed");
  const size_t block_bytes = size_t(rate / 100) * size_t(channels) * size_t(bits / 8);
  std::vector<uint8_t> input(block_bytes * 100);
  const auto pcm = test_pcm(rate, channels, rate);
  if (bits == 16) {
    std::memcpy(input.data(), pcm.data(), input.size());
  } else {
    auto* f = reinterpret_cast<float*>(input.data());
    for (size_t i = 0; i < input.size() / 4; ++i) f[i] = float(pcm[i]) / 32768.0f;
  }
  uint8_t output[320];
  size_t at = 0;
  for (auto _ : state) {
    if (at + block_bytes > input.size()) at = 0;
    uint8_t* out[1] = {output};
    const uint8_t* in[1] = {input.data() + at};
    // Both counts are samples per channel, not bytes: room for 160 out, and for example 441 in at
    // 44100 Hz. The resampling filter keeps some history inside the context, so a call may return
    // fewer than 160.
    benchmark::DoNotOptimize(swr_convert(converter.get(), out, 160, in, rate / 100));
    at += block_bytes;
  }
  set_rtf(state, 0.01);
}

// ---- Speex -------------------------------------------------------------------

// Arguments: frame size (160 narrowband, 320 wideband), preprocessing on.
void BM_Export_SpeexEncode(benchmark::State& state) {
  const int frame = int(state.range(0));
  const int pre = int(state.range(1));
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(16000, frame, 200, 8, 0, pre, pre);
  if (!encoder) return state.SkipWithError("open failed");
  const auto pcm = test_pcm(16000, 1, 16000 * kSeconds);
  std::vector<int16_t> work(static_cast<size_t>(frame));
  uint8_t output[200];
  size_t at = 0;
  for (auto _ : state) {
    if (at + size_t(frame) > pcm.size()) at = 0;
    // Each frame is copied to scratch memory because preprocessing rewrites samples in place.
    // Without the copy, the second pass over the clip would encode audio that had already been
    // processed. The direct run makes the same copy, so it costs both equally.
    std::memcpy(work.data(), pcm.data() + at, size_t(frame) * 2);
    benchmark::DoNotOptimize(SpeexEncode(encoder, work.data(), output));
    at += size_t(frame);
  }
  set_rtf(state, frame / 16000.0);
  SpeexEncoderDispose(encoder);
}

void BM_Direct_SpeexEncode(benchmark::State& state) {
  const int frame = int(state.range(0));
  const int pre = int(state.range(1));
  // The mode has to match the frame size: Speex narrowband frames hold 160 samples and wideband
  // frames 320. speex_encode_int is given no length and reads a whole frame for its mode.
  void* encoder = speex_encoder_init(frame == 160 ? &speex_nb_mode : &speex_wb_mode);
  int quality = 8;
  speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
  // The preprocessor is created and configured even when pre is 0. This happens outside the timed
  // loop, so the two settings differ only in whether it is run on each frame.
  SpeexPreprocessState* preprocess = speex_preprocess_state_init(frame, 16000);
  int on = 1;
  float agc_level = 16000.0f;
  int max_gain = 5;
  speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC, &on);
  speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC_LEVEL, &agc_level);
  speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &max_gain);
  SpeexBits bits;
  speex_bits_init(&bits);
  const auto pcm = test_pcm(16000, 1, 16000 * kSeconds);
  std::vector<int16_t> work(static_cast<size_t>(frame));
  char output[200];
  size_t at = 0;
  for (auto _ : state) {
    if (at + size_t(frame) > pcm.size()) at = 0;
    std::memcpy(work.data(), pcm.data() + at, size_t(frame) * 2);
    if (pre) speex_preprocess_run(preprocess, work.data());
    // Encoding appends to the bit buffer, so without the reset each packet would also contain the
    // ones before it.
    speex_bits_reset(&bits);
    speex_encode_int(encoder, work.data(), &bits);
    benchmark::DoNotOptimize(speex_bits_write(&bits, output, 200));
    at += size_t(frame);
  }
  set_rtf(state, frame / 16000.0);
  speex_bits_destroy(&bits);
  speex_preprocess_state_destroy(preprocess);
  speex_encoder_destroy(encoder);
}

// Packets of the clip, made once through the export encoder.
std::vector<std::vector<uint8_t>> speex_clip(int frame) {
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(16000, frame, 200, 8, 0, 0, 0);
  auto pcm = test_pcm(16000, 1, 16000 * kSeconds);
  std::vector<std::vector<uint8_t>> packets;
  uint8_t output[200];
  // The 32000 samples split into 200 packets at a frame size of 160 and 100 packets at 320, with
  // no remainder.
  for (size_t at = 0; at + size_t(frame) <= pcm.size(); at += size_t(frame)) {
    const int bytes = SpeexEncode(encoder, pcm.data() + at, output);
    // The bytes are copied out because the next call reuses the output array.
    packets.emplace_back(output, output + bytes);
  }
  SpeexEncoderDispose(encoder);
  return packets;
}

// Argument: frame size.
void BM_Export_SpeexDecode(benchmark::State& state) {
  const int frame = int(state.range(0));
  const auto packets = speex_clip(frame);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize2(16000, frame);
  std::vector<int16_t> pcm(static_cast<size_t>(frame));
  size_t index = 0;
  for (auto _ : state) {
    const auto& packet = packets[index++ % packets.size()];
    benchmark::DoNotOptimize(
        SpeexDecode(decoder, int32_t(packet.size()), packet.data(), pcm.data()));
  }
  set_rtf(state, frame / 16000.0);
  SpeexDecoderDispose(decoder);
}

void BM_Direct_SpeexDecode(benchmark::State& state) {
  const int frame = int(state.range(0));
  const auto packets = speex_clip(frame);
  void* decoder = speex_decoder_init(frame == 160 ? &speex_nb_mode : &speex_wb_mode);
  int on = 1;
  // Perceptual enhancement is a decoder option that costs time, so it is set explicitly here
  // before the timed loop.
  speex_decoder_ctl(decoder, SPEEX_SET_ENH, &on);
  SpeexBits bits;
  speex_bits_init(&bits);
  std::vector<int16_t> pcm(static_cast<size_t>(frame));
  size_t index = 0;
  for (auto _ : state) {
    auto& packet = packets[index++ % packets.size()];
    // Reading replaces the contents of the bit buffer, so no reset is needed between packets. The
    // cast only satisfies the parameter type, as the bytes are copied and not changed.
    speex_bits_read_from(&bits, reinterpret_cast<char*>(const_cast<uint8_t*>(packet.data())),
                         int(packet.size()));
    benchmark::DoNotOptimize(speex_decode_int(decoder, &bits, pcm.data()));
  }
  set_rtf(state, frame / 16000.0);
  speex_bits_destroy(&bits);
  speex_decoder_destroy(decoder);
}

void codec_args(benchmark::internal::Benchmark* b) {
  // The order of the names and values must match the state.range indexes in codec_case: 0 is the
  // codec and 1 the channel count.
  b->ArgNames({"opus", "channels"});
  for (int opus : {0, 1}) {
    for (int channels : {1, 2}) b->Args({opus, channels});
  }
}
void resampler_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rate", "channels", "bits"});
  // The first case takes the float path, and the last already has the output's rate and layout, so
  // it shows the cost with no rate change.
  b->Args({48000, 2, 32})->Args({44100, 2, 16})->Args({44100, 1, 16})->Args({16000, 1, 16});
}

}  // namespace

// Names follow bench/runner/bench_ratios.cpp: <job>/<implementation>/<case>.
BENCHMARK(BM_Export_AudioEncode)->Name("AudioEncode/ours_AudioCodec_Encode")->Apply(codec_args);
BENCHMARK(BM_Direct_AudioEncode)->Name("AudioEncode/libavcodec")->Apply(codec_args);
BENCHMARK(BM_Export_AudioDecode)->Name("AudioDecode/ours_AudioCodec_Decode")->Apply(codec_args);
BENCHMARK(BM_Direct_AudioDecode)->Name("AudioDecode/libavcodec")->Apply(codec_args);
BENCHMARK(BM_Export_Resampler)
    ->Name("Resample10ms/ours_AudioResamplerAction10ms")
    ->Apply(resampler_args);
BENCHMARK(BM_Direct_Resampler)->Name("Resample10ms/libswresample")->Apply(resampler_args);
BENCHMARK(BM_Export_SpeexEncode)
    ->Name("SpeexEncode/ours_SpeexEncode")
    ->ArgNames({"frame", "pre"})
    ->ArgsProduct({{160, 320}, {0, 1}});
BENCHMARK(BM_Direct_SpeexEncode)
    ->Name("SpeexEncode/libspeex")
    ->ArgNames({"frame", "pre"})
    ->ArgsProduct({{160, 320}, {0, 1}});
BENCHMARK(BM_Export_SpeexDecode)
    ->Name("SpeexDecode/ours_SpeexDecode")
    ->ArgName("frame")
    ->Arg(160)
    ->Arg(320);
BENCHMARK(BM_Direct_SpeexDecode)
    ->Name("SpeexDecode/libspeex")
    ->ArgName("frame")
    ->Arg(160)
    ->Arg(320);
