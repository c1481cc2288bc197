// Frames per second of the video encoder's three inputs, H.264 and HEVC,
// against libx264 and libx265 driven directly through libavcodec with the
// same settings and I420 frames already in encoder-owned buffers: the gap is
// the library's own cost (plane copies, the scaler, the packet copy).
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

// The anchor: the library's software settings (x264 at CRF, or x265 at QP
// with one frame thread) on a context of our own, frames filled once up
// front, packets received and dropped.
void BM_Libavcodec_I420(benchmark::State& state, int codec_id, int width, int height) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name(codec_id == 0 ? "libx264" : "libx265");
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
  context->thread_type = codec_id == 0 ? FF_THREAD_SLICE : FF_THREAD_FRAME;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", "ultrafast", 0);
  if (codec_id == 0) {
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "crf", "23", 0);
  } else {
    av_dict_set(&options, "tune", "zero-latency", 0);
    av_dict_set(&options, "x265-params", "qp=23:frame-threads=1:open-gop=0:log-level=error", 0);
    av_dict_set(&options, "forced-idr", "1", 0);
  }
  if (avcodec_open2(context, codec, &options) < 0) {
    av_dict_free(&options);
    avcodec_free_context(&context);
    state.SkipWithError("the encoder did not open");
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

void BM_VideoEncoder(benchmark::State& state, Input input, int codec, int width, int height) {
  av_log_set_level(AV_LOG_ERROR);
  QcVideoEncoder* encoder = VideoEncoderOpen(codec, 0, width, height, kFps, kGop, kQuality, 0, 0);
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

// Names follow bench/runner/bench_ratios.cpp: <job>/<implementation>/<size>.
const bool registered = [] {
  struct Size {
    int width, height;
  };
  for (const int codec : {0, 1}) {
    for (const Size size : {Size{1280, 720}, Size{1920, 1080}}) {
      const auto add = [&](const char* implementation, auto&& run) {
        char name[96];
        std::snprintf(name, sizeof name, "%s/%s/%dx%d", codec == 0 ? "H264Encode" : "HEVCEncode",
                      implementation, size.width, size.height);
        benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime();
      };
      add(codec == 0 ? "libx264_I420" : "libx265_I420", [=](benchmark::State& state) {
        BM_Libavcodec_I420(state, codec, size.width, size.height);
      });
      add("ours_VideoEncodeYUV420P", [=](benchmark::State& state) {
        BM_VideoEncoder(state, kI420, codec, size.width, size.height);
      });
      add("ours_VideoEncodeRGBA32", [=](benchmark::State& state) {
        BM_VideoEncoder(state, kBgra, codec, size.width, size.height);
      });
      add("ours_VideoEncodeRGB24", [=](benchmark::State& state) {
        BM_VideoEncoder(state, kBgr, codec, size.width, size.height);
      });
    }
  }
  return true;
}();

}  // namespace
