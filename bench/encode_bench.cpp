// Frames per second of the video encoder's three inputs against libx264
// driven directly through libavcodec with the same settings and I420 frames
// already in encoder-owned buffers: the gap is the library's own cost
// (plane copies, the scaler, the packet copy).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "quelmo_codecs.h"
#include "video_encode/packet_output.h"
#include "video_encode/video_encoder.h"

namespace {

constexpr int kFrames = 8;  // distinct pictures, cycled
constexpr int kQuality = 23;
constexpr int kFps = 30;
constexpr int kGop = 60;

// A gradient with a moving square and mild noise, so that every frame
// carries motion and residual like camera or screen content.
std::vector<uint8_t> make_i420(int width, int height, int index) {
  std::mt19937 noise(static_cast<uint32_t>(index));
  const size_t luma = static_cast<size_t>(width) * height;
  std::vector<uint8_t> picture(luma * 3 / 2);
  const int square = width / 5;
  const int sx = (index * 17) % (width - square);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= sx && x < sx + square && y >= height / 3 && y < height / 3 + square;
      const int base = inside ? 210 : 30 + (x * 120) / width + (y * 60) / height;
      picture[y * width + x] = static_cast<uint8_t>(base + static_cast<int>(noise() % 5));
    }
  }
  for (size_t i = luma; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(100 + (i % 50));
  return picture;
}

std::vector<uint8_t> make_bgr(int width, int height, int index, int bytes_per_pixel) {
  const auto i420 = make_i420(width, height, index);
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * bytes_per_pixel);
  for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p) {
    const uint8_t l = i420[p];
    picture[p * bytes_per_pixel + 0] = static_cast<uint8_t>(l / 2 + 40);
    picture[p * bytes_per_pixel + 1] = l;
    picture[p * bytes_per_pixel + 2] = static_cast<uint8_t>(255 - l / 2);
    if (bytes_per_pixel == 4) picture[p * bytes_per_pixel + 3] = 255;
  }
  return picture;
}

void set_rate(benchmark::State& state) {
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The anchor: the library's software H.264 settings on a context of our
// own, frames filled once up front, packets received and dropped.
void BM_Libavcodec_x264_I420(benchmark::State& state) {
  av_log_set_level(AV_LOG_ERROR);
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = width;
  context->height = height;
  context->time_base = AVRational{1, kFps};
  context->framerate = AVRational{kFps, 1};
  context->gop_size = kGop;
  context->bit_rate = qc::encoder_bit_rate(width, height, kQuality);
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->max_b_frames = 0;
  context->me_range = 16;
  context->max_qdiff = 3;
  context->thread_count = 0;
  context->thread_type = FF_THREAD_SLICE;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", "ultrafast", 0);
  av_dict_set(&options, "tune", "zerolatency", 0);
  av_dict_set(&options, "crf", "23", 0);
  if (avcodec_open2(context, codec, &options) < 0) {
    state.SkipWithError("libx264 did not open");
    return;
  }
  av_dict_free(&options);
  std::vector<AVFrame*> frames;
  for (int i = 0; i < kFrames; ++i) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, qc::encoder_frame_alignment(width));
    const auto picture = make_i420(width, height, i);
    const size_t luma = static_cast<size_t>(width) * height;
    std::memcpy(frame->data[0], picture.data(), luma);
    std::memcpy(frame->data[1], picture.data() + luma, luma / 4);
    std::memcpy(frame->data[2], picture.data() + luma * 5 / 4, luma / 4);
    frames.push_back(frame);
  }
  AVPacket* packet = av_packet_alloc();
  int64_t bytes = 0;
  int index = 0;
  for (auto _ : state) {
    if (avcodec_send_frame(context, frames[index]) < 0) state.SkipWithError("send failed");
    while (avcodec_receive_packet(context, packet) == 0) {
      bytes += packet->size;
      av_packet_unref(packet);
    }
    index = (index + 1) % kFrames;
  }
  benchmark::DoNotOptimize(bytes);
  set_rate(state);
  av_packet_free(&packet);
  for (AVFrame* frame : frames) av_frame_free(&frame);
  avcodec_free_context(&context);
}

enum Input { kI420, kBgra, kBgr };

template <Input input>
void BM_VideoEncoder(benchmark::State& state) {
  av_log_set_level(AV_LOG_ERROR);
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  QcVideoEncoder* encoder = VideoEncoderOpen(0, 0, width, height, kFps, kGop, kQuality, 0, 0);
  if (!encoder) {
    state.SkipWithError("encoder did not open");
    return;
  }
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(input == kI420   ? make_i420(width, height, i)
                     : input == kBgra ? make_bgr(width, height, i, 4)
                                      : make_bgr(width, height, i, 3));
  }
  std::vector<uint8_t> packet(static_cast<size_t>(qc::video_packet_bound(width, height, false)));
  int index = 0;
  for (auto _ : state) {
    int32_t length = 0;
    const uint8_t* frame = frames[index].data();
    const int32_t size = static_cast<int32_t>(frames[index].size());
    QcBool ok = input == kI420 ? VideoEncodeYUV420P(encoder, frame, size, 0, packet.data(), &length)
                : input == kBgra
                    ? VideoEncodeRGBA32(encoder, frame, size, 0, packet.data(), &length)
                    : VideoEncodeRGB24(encoder, frame, size, 0, packet.data(), &length);
    if (!ok) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(length);
    index = (index + 1) % kFrames;
  }
  set_rate(state);
  VideoEncoderClose(encoder);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Libavcodec_x264_I420)->Apply(Sizes);
BENCHMARK(BM_VideoEncoder<kI420>)->Name("BM_VideoEncodeYUV420P")->Apply(Sizes);
BENCHMARK(BM_VideoEncoder<kBgra>)->Name("BM_VideoEncodeRGBA32")->Apply(Sizes);
BENCHMARK(BM_VideoEncoder<kBgr>)->Name("BM_VideoEncodeRGB24")->Apply(Sizes);

}  // namespace
