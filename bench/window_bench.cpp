// Decode-and-present frames per second of the window decoder into a window
// of a private X server, with and without the download into a B, G, R
// buffer, beside a plain FFmpeg decode converted to B, G, R without a window
// (what the plain video decoder does with one thread) in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "frame/av_owned.h"
#include "support/encoded_stream.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "video_decode/window_decoder.h"

namespace {

qc::test::XvfbServer& server() {
  static qc::test::XvfbServer instance("1920x1080x24");
  setenv("DISPLAY", instance.display().c_str(), 1);
  return instance;
}

const qc::test::EncodedStream& stream(int height) {
  static std::map<int, qc::test::EncodedStream> streams;
  auto it = streams.find(height);
  if (it == streams.end()) {
    it = streams.emplace(height, qc::test::encode_stream(0, height * 16 / 9, height, 60)).first;
  }
  return it->second;
}

void BM_WindowDecode(benchmark::State& state) {
  const int height = int(state.range(0));
  const bool download = state.range(1) != 0;
  const auto& s = stream(height);
  qc::test::XWindows windows(server().display());
  const uint32_t window = windows.create(0, 0, s.width, s.height);
  qc::CodecObject* decoder = qc::open_window_decoder(
      reinterpret_cast<QcWindowHandle>(uintptr_t(window)), 0, s.width, s.height, false, false);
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
    qc::window_decode(decoder, packet.data(), int(packet.size()),
                      download ? picture.data() : nullptr, &length, 3);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations());
  qc::release_window_decoder(decoder);
  windows.destroy(window);
}

void BM_PlainDecode(benchmark::State& state) {
  const int height = int(state.range(0));
  const auto& s = stream(height);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  context->thread_count = 1;
  avcodec_open2(context.get(), codec, nullptr);
  qc::FramePtr frame(av_frame_alloc());
  qc::PacketPtr packet(av_packet_alloc());
  qc::ScalerPtr scaler;
  std::vector<uint8_t> picture(size_t(s.width) * s.height * 3);
  size_t i = 0;
  for (auto _ : state) {
    const auto& bytes = s.packets[i++ % s.packets.size()];
    packet->data = const_cast<uint8_t*>(bytes.data());
    packet->size = int(bytes.size());
    avcodec_send_packet(context.get(), packet.get());
    if (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      if (!scaler) {
        scaler.reset(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                    frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                    nullptr, nullptr, nullptr));
      }
      uint8_t* out[1] = {picture.data()};
      const int stride[1] = {frame->width * 3};
      sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, out, stride);
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WindowDecode)
    ->ArgsProduct({{720, 1080}, {0, 1}})
    ->ArgNames({"height", "download"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainDecode)->Arg(720)->Arg(1080)->ArgName("height")->Unit(benchmark::kMillisecond);

}  // namespace
