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
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
}

#include "frame/av_owned.h"
#include "quelmo_codecs.h"
#include "video_encode/packet_output.h"
#include "video_encode/video_encoder.h"

namespace {

constexpr int kFrames = 8;  // distinct pictures, cycled
// The same value is written out as text in the crf and qp options of BM_Libavcodec_I420; change
// them together or the two sides encode at different quality.
constexpr int kQuality = 23;
constexpr int kFps = 30;
// At 30 frames per second this is a key frame every two seconds.
constexpr int kGop = 60;

// A gradient with a moving square and mild noise, so that every frame
// carries motion and residual like camera or screen content.
std::vector<uint8_t> make_i420(int width, int height, int index) {
  // Seeded by the picture index alone, so a given size and index give the same noise for each
  // implementation and in each run.
  std::mt19937 noise(static_cast<uint32_t>(index));
  const size_t luma = static_cast<size_t>(width) * height;
  std::vector<uint8_t> picture(luma * 3 / 2);
  const int square = width / 5;
  // The square moves 17 pixels per picture, and the modulo keeps it inside the frame. At width
  // 1280 it is 256 wide and goes from 0 to 119 over eight pictures, then jumps back when the cycle
  // restarts.
  const int sx = (index * 17) % (width - square);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= sx && x < sx + square && y >= height / 3 && y < height / 3 + square;
      // The sums stay within a byte: at 1280x720 the background reaches 30 + 119 + 59 = 208 and
      // the square is 210, with at most 4 of noise on top.
      const int base = inside ? 210 : 30 + (x * 120) / width + (y * 60) / height;
      picture[y * width + x] = static_cast<uint8_t>(base + static_cast<int>(noise() % 5));
    }
  }
  // Fills U and V in one pass with a ramp from 100 to 149. It does not depend on the index, so
  // motion is in the luma only.
  for (size_t i = luma; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(100 + (i % 50));
  return picture;
}

// Derives colour from the luma plane of make_i420, so the packed inputs show the same moving
// square. Bytes are in B, G, R order: luma 210 becomes 145, 210, 150. A fourth byte, if asked for,
// is opaque alpha.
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

// Call after the timed loop, when the iteration count is final. One iteration is one frame, and
// kIsRate divides by the elapsed time, which is wall time under UseRealTime.
void set_rate(benchmark::State& state) {
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The anchor: the library's software settings (x264 at CRF, or x265 at QP
// with one frame thread) on a context of our own, frames filled once up
// front, packets received and dropped.
void BM_Libavcodec_I420(benchmark::State& state, int codec_id, int width, int height) {
  // The log level is global to the process, so it also holds for benchmarks that run later, until
  // one sets it again.
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name(codec_id == 0 ? "libx264" : "libx265");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = width;
  context->height = height;
  context->time_base = AVRational{1, kFps};
  context->framerate = AVRational{kFps, 1};
  context->gop_size = kGop;
  // Taken from the library's own function instead of being repeated here, so the bit rate field
  // follows if that formula changes.
  context->bit_rate = qc::encoder_bit_rate(width, height, kQuality);
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  // Without B-frames no frame has to wait for a later one to be encoded first.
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
    // x265 takes these as one colon-separated string. frame-threads=1 keeps x265 from working on
    // several frames at once, and open-gop=0 stops pictures from referring across a key frame.
    av_dict_set(&options, "x265-params", "qp=23:frame-threads=1:open-gop=0:log-level=error", 0);
    av_dict_set(&options, "forced-idr", "1", 0);
  }
  // avcodec_open2 removes the options it used from the dictionary and leaves the rest in it, so
  // the dictionary must be freed on both paths.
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
    // The three copies below move whole planes in one go. They are right only if linesize equals
    // the width for luma and half of it for chroma, so the alignment given here must not add
    // padding to the rows.
    av_frame_get_buffer(frame, qc::encoder_frame_alignment(width));
    const auto picture = make_i420(width, height, i);
    const size_t luma = static_cast<size_t>(width) * height;
    std::memcpy(frame->data[0], picture.data(), luma);
    // U follows the luma plane and V follows U: at 1280x720 they start at 921,600 and 1,152,000,
    // with 230,400 bytes each.
    std::memcpy(frame->data[1], picture.data() + luma, luma / 4);
    std::memcpy(frame->data[2], picture.data() + luma * 5 / 4, luma / 4);
    frames.push_back(frame);
  }
  AVPacket* packet = av_packet_alloc();
  int64_t bytes = 0;
  int index = 0;
  for (auto _ : state) {
    // The encoder takes its own reference to the frame, so the same eight frames can be sent over
    // and over without being filled again.
    if (avcodec_send_frame(context, frames[index]) < 0) state.SkipWithError("send failed");
    // One frame may yield no packet or several. The loop ends when the encoder has nothing ready
    // and wants more input, and each packet is released before the next.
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

// Selects both the picture maker and the library call: kI420 goes to VideoEncodeYUV420P, kBgra to
// VideoEncodeRGBA32 and kBgr to VideoEncodeRGB24.
enum Input { kI420, kBgra, kBgr };

void BM_VideoEncoder(benchmark::State& state, Input input, int codec, int width, int height) {
  av_log_set_level(AV_LOG_ERROR);
  // Rate, key-frame distance and quality are the constants that BM_Libavcodec_I420 uses too; codec
  // 0 is compared with libx264 and 1 with libx265.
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
  // The encode calls take a pointer but no capacity, so the buffer has to hold the largest packet
  // from the start. It is sized once by the library's bound and reused.
  std::vector<uint8_t> packet(static_cast<size_t>(qc::video_packet_bound(width, height, false)));
  int index = 0;
  for (auto _ : state) {
    int32_t length = 0;
    const uint8_t* frame = frames[index].data();
    // The largest input here, 3840x2160 at four bytes a pixel, is 33,177,600 bytes and fits an
    // int32_t.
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

// The hardware-frame encoder (VAAPI): I420 frames uploaded and encoded,
// packets collected after each frame. Both sides skip on a machine without
// a VAAPI device.
constexpr int kHwBitRate = 4000000;

void BM_HwEncoder(benchmark::State& state, int width, int height) {
  // A machine without a VAAPI device is an expected case, reported through the skip message
  // instead of FFmpeg's log.
  av_log_set_level(AV_LOG_QUIET);
  QcHwEncoder* encoder = HwOpenEncoder(0, width, height, kHwBitRate, kFps);
  if (!encoder) {
    state.SkipWithError("no VAAPI device");
    return;
  }
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(make_i420(width, height, i));
  std::vector<uint8_t> packet(static_cast<size_t>(qc::video_packet_bound(width, height, false)));
  int index = 0;
  for (auto _ : state) {
    const auto& frame = frames[static_cast<size_t>(index)];
    // Sending a frame and collecting packets are separate calls here. On failure the break still
    // leads to HwEncoderClose below.
    if (!HwEncodeYUV420P(encoder, frame.data(), static_cast<int32_t>(frame.size()))) {
      state.SkipWithError("encode failed");
      break;
    }
    // The 1 only lets the loop start. Length is cleared before each call, so a call that delivers
    // nothing ends it: with one packet ready, the first call sets a length and the second leaves
    // 0.
    int32_t length = 1;
    while (length > 0) {
      length = 0;
      HwGetEncodedFrame(encoder, packet.data(), &length);
    }
    index = (index + 1) % kFrames;
  }
  set_rate(state);
  HwEncoderClose(encoder);
}

// The same steps on h264_vaapi directly: NV12 frames ready in system memory,
// each uploaded into a pool surface and sent, packets received and dropped.
void BM_Libavcodec_Vaapi(benchmark::State& state, int width, int height) {
  av_log_set_level(AV_LOG_QUIET);
  AVBufferRef* raw_device = nullptr;
  const AVCodec* codec = avcodec_find_encoder_by_name("h264_vaapi");
  // The codec is looked up first, so no device is opened when h264_vaapi is absent.
  if (!codec ||
      av_hwdevice_ctx_create(&raw_device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) {
    state.SkipWithError("no VAAPI device");
    return;
  }
  qc::BufferRefPtr device(raw_device);
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  context->width = width;
  context->height = height;
  context->bit_rate = kHwBitRate;
  context->time_base = AVRational{1, kFps};
  context->framerate = AVRational{kFps, 1};
  context->pix_fmt = AV_PIX_FMT_VAAPI;
  context->profile = FF_PROFILE_H264_CONSTRAINED_BASELINE;
  qc::BufferRefPtr pool(av_hwframe_ctx_alloc(device.get()));
  // The pool's data is an AVHWFramesContext. Its fields must be filled in before
  // av_hwframe_ctx_init, which creates the surfaces from them: VAAPI surfaces that hold NV12
  // pixels.
  auto* description = reinterpret_cast<AVHWFramesContext*>(pool->data);
  description->format = AV_PIX_FMT_VAAPI;
  description->sw_format = AV_PIX_FMT_NV12;
  description->width = width;
  description->height = height;
  description->initial_pool_size = 20;
  if (av_hwframe_ctx_init(pool.get()) < 0) {
    state.SkipWithError("no VAAPI frames");
    return;
  }
  // The context gets a reference of its own, separate from the one held by pool. It must be set
  // before avcodec_open2, since the encoder takes its input as surfaces of this pool.
  context->hw_frames_ctx = av_buffer_ref(pool.get());
  if (avcodec_open2(context.get(), codec, nullptr) < 0) {
    state.SkipWithError("h264_vaapi did not open");
    return;
  }
  std::vector<qc::FramePtr> frames;
  for (int i = 0; i < kFrames; ++i) {
    qc::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_NV12;
    frame->width = width;
    frame->height = height;
    // Alignment 0 leaves the row size to FFmpeg, so rows may be padded and the copies below go row
    // by row through linesize.
    av_frame_get_buffer(frame.get(), 0);
    const auto picture = make_i420(width, height, i);
    const size_t luma = static_cast<size_t>(width) * height;
    for (int y = 0; y < height; ++y) {
      std::memcpy(frame->data[0] + y * frame->linesize[0], &picture[static_cast<size_t>(y) * width],
                  static_cast<size_t>(width));
    }
    for (int y = 0; y < height / 2; ++y) {
      uint8_t* row = frame->data[1] + y * frame->linesize[1];
      // NV12 keeps chroma in one plane of alternating U and V bytes, so the two I420 planes are
      // interleaved: sample 3 of a row goes to bytes 6 and 7. This happens ahead of the timed loop
      // and is not measured.
      for (int x = 0; x < width / 2; ++x) {
        row[2 * x] = picture[luma + static_cast<size_t>(y) * (width / 2) + x];
        row[2 * x + 1] = picture[luma * 5 / 4 + static_cast<size_t>(y) * (width / 2) + x];
      }
    }
    frames.push_back(std::move(frame));
  }
  qc::FramePtr surface(av_frame_alloc());
  qc::PacketPtr packet(av_packet_alloc());
  int index = 0;
  for (auto _ : state) {
    // Drops our reference to the previous surface before a new one is taken. The surface returns
    // to the pool once the encoder has let go of it as well.
    av_frame_unref(surface.get());
    // The order matters: get a surface, upload the picture into it, send it. A failing step stops
    // the chain, so a surface that was not filled is never sent.
    if (av_hwframe_get_buffer(context->hw_frames_ctx, surface.get(), 0) < 0 ||
        av_hwframe_transfer_data(surface.get(), frames[static_cast<size_t>(index)].get(), 0) < 0 ||
        avcodec_send_frame(context.get(), surface.get()) < 0) {
      state.SkipWithError("encode failed");
      break;
    }
    while (avcodec_receive_packet(context.get(), packet.get()) == 0) av_packet_unref(packet.get());
    index = (index + 1) % kFrames;
  }
  set_rate(state);
}

// Names follow bench/runner/bench_ratios.cpp: <job>/<implementation>/<size>.
const bool registered = [] {
  struct Size {
    int width, height;
  };
  // Runs while the namespace's variables are initialised, before main, so the benchmarks are known
  // when the library starts. Two codecs, three sizes and four implementations give 24 entries.
  for (const int codec : {0, 1}) {
    for (const Size size : {Size{1280, 720}, Size{1920, 1080}, Size{3840, 2160}}) {
      // Capturing by reference is fine here because add is called only within the same pass of the
      // loop. The benchmark bodies run much later, after codec and size are gone, so they capture
      // by value.
      const auto add = [&](const char* implementation, auto&& run) {
        // The longest name built here, HEVCEncode/ours_VideoEncodeYUV420P/3840x2160, has 44
        // characters. Google Benchmark keeps its own copy of the name, so a local buffer is
        // enough.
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
  // The hardware pair is registered for H.264 only and at two sizes, which adds four entries.
  for (const Size size : {Size{1280, 720}, Size{1920, 1080}}) {
    char name[96];
    std::snprintf(name, sizeof name, "H264EncodeVaapi/libavcodec_h264_vaapi/%dx%d", size.width,
                  size.height);
    benchmark::RegisterBenchmark(
        name, [=](benchmark::State& state) { BM_Libavcodec_Vaapi(state, size.width, size.height); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    std::snprintf(name, sizeof name, "H264EncodeVaapi/ours_HwEncodeYUV420P/%dx%d", size.width,
                  size.height);
    benchmark::RegisterBenchmark(
        name, [=](benchmark::State& state) { BM_HwEncoder(state, size.width, size.height); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  // The value has no meaning of its own; it gives the constant something to be initialised with,
  // so that the lambda runs.
  return true;
}();

}  // namespace
