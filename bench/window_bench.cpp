// Decode-and-present frames per second of the window decoder into a window
// of a private X server, with and without the download into a B, G, R
// buffer, beside VideoDecode without a window and libavcodec with swscale
// driven directly (one decoder thread each, as the window path runs) in the
// same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "frame/av_owned.h"
#include "quelmo_codecs.h"
#include "support/video_streams.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "video_decode/window/window_decoder.h"

namespace {

// The server starts at the first call and, as a function-local static, is shared by the later
// ones. Its screen is as large as the biggest stream below, 3840x2160, so a window of that size at
// 0, 0 fits exactly.
qc::test::XvfbServer& server() {
  static qc::test::XvfbServer instance("3840x2160x24");
  // The final 1 replaces a DISPLAY inherited from the environment, so code in this process that
  // looks the variable up finds the private server.
  setenv("DISPLAY", instance.display().c_str(), 1);
  return instance;
}

struct Stream {
  int width;
  int height;
  std::vector<qc_test::Bytes> packets;
};

// Encodes a size at its first request and keeps it by height, so the cost falls in a benchmark's
// setup and not in its timed loop. Map nodes do not move, so a returned reference stays valid when
// other heights are added.
const Stream& stream(int height) {
  static std::map<int, Stream> streams;
  auto it = streams.find(height);
  if (it == streams.end()) {
    qc_test::VideoSettings settings;
    // Multiplying first keeps the integer division exact: 720 * 16 / 9 = 11520 / 9 = 1280, whereas
    // 16 / 9 alone would give 1.
    settings.width = height * 16 / 9;
    settings.height = height;
    settings.frames = 60;
    it = streams.emplace(height, Stream{settings.width, height, qc_test::encode_video(settings)})
             .first;
  }
  return it->second;
}

void BM_WindowDecode(benchmark::State& state, int height, bool download) {
  const auto& s = stream(height);
  qc::test::XWindows windows(server().display());
  const uint32_t window = windows.create(0, 0, s.width, s.height);
  qc::WindowDecoder* decoder = qc::open_window_decoder(
      reinterpret_cast<QcWindowHandle>(uintptr_t(window)), 0, s.width, s.height);
  // The empty check also protects the loop, whose index is taken modulo the number of packets.
  if (!decoder || s.packets.empty()) {
    state.SkipWithError("no window decoder");
    return;
  }
  qc::window_change_render_region(decoder, 0, 0, s.width, s.height);
  std::vector<uint8_t> picture(size_t(s.width) * s.height * 3);
  size_t i = 0;
  for (auto _ : state) {
    int32_t length = 0;
    const auto& packet = s.packets[i++ % s.packets.size()];
    // A null picture asks for presentation alone; with download the same call also fills the
    // buffer, whose 3 bytes per pixel match the last argument.
    qc::window_decode(decoder, packet.data(), int(packet.size()),
                      download ? picture.data() : nullptr, &length, 3);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations());
  // The decoder was opened on this window, so it goes first and the window after it.
  qc::release_window_decoder(decoder);
  windows.destroy(window);
}

void BM_PlainDecode(benchmark::State& state, int height) {
  const auto& s = stream(height);
  QcVideoDecoder* decoder = VideoDecoderOpen(0, 1, s.width, s.height, 0, 0);
  if (!decoder) {
    state.SkipWithError("no decoder");
    return;
  }
  std::vector<uint8_t> picture(size_t(s.width) * s.height * 3);
  size_t i = 0;
  for (auto _ : state) {
    int32_t length = 0;
    const auto& packet = s.packets[i++ % s.packets.size()];
    VideoDecode(decoder, packet.data(), int32_t(packet.size()), picture.data(), &length);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations());
  VideoDecoderClose(decoder);
}

// The same decode and B, G, R conversion with libavcodec and swscale alone.
void BM_DirectDecode(benchmark::State& state, int height) {
  const auto& s = stream(height);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  // The thread count has to be set before avcodec_open2, which sets up the threading.
  context->thread_count = 1;
  if (s.packets.empty() || avcodec_open2(context.get(), codec, nullptr) < 0) {
    state.SkipWithError("no decoder");
    return;
  }
  qc::PacketPtr packet(av_packet_alloc());
  qc::FramePtr frame(av_frame_alloc());
  qc::ScalerPtr scaler;
  std::vector<uint8_t> picture(size_t(s.width) * s.height * 3 + 256);
  size_t i = 0;
  for (auto _ : state) {
    const auto& bytes = s.packets[i++ % s.packets.size()];
    // AVPacket has no const data pointer, hence the cast. The packet carries no reference-counted
    // buffer, so the bytes stay owned by the stream.
    packet->data = const_cast<uint8_t*>(bytes.data());
    packet->size = int(bytes.size());
    avcodec_send_packet(context.get(), packet.get());
    // A negative result includes EAGAIN, when the decoder wants more input before it gives a
    // picture; there is then nothing to convert.
    if (avcodec_receive_frame(context.get(), frame.get()) < 0) continue;
    // The source format is known only from a decoded frame, so the scaler is made at the first one
    // and reused afterwards.
    if (!scaler) {
      scaler.reset(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                  nullptr, nullptr, nullptr));
    }
    uint8_t* planes[1] = {picture.data()};
    const int line_sizes[1] = {frame->width * 3};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, line_sizes);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Names follow bench/runner/bench_ratios.cpp: <job>/<implementation>/<size>.
const bool registered = [] {
  // This runs during static initialization. Each size gives four names with the same job and case,
  // such as WindowDecode_BGR24/ours_present/1280x720, so bench_ratios can pair them.
  for (const int height : {720, 1080, 2160}) {
    const auto add = [&](const char* implementation, auto&& run) {
      char name[96];
      std::snprintf(name, sizeof name, "WindowDecode_BGR24/%s/%dx%d", implementation,
                    height * 16 / 9, height);
      benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    // The height is captured by value because the benchmark runs long after this loop has ended.
    add("ours_present", [=](benchmark::State& state) { BM_WindowDecode(state, height, false); });
    add("ours_present_download",
        [=](benchmark::State& state) { BM_WindowDecode(state, height, true); });
    add("VideoDecode_1thread", [=](benchmark::State& state) { BM_PlainDecode(state, height); });
    add("libavcodec_swscale_1thread",
        [=](benchmark::State& state) { BM_DirectDecode(state, height); });
  }
  return true;
}();

}  // namespace
