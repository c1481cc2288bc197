// Decode-and-present frames per second of the window decoder into a window
// of a private X server, with and without the download into a B, G, R
// buffer, beside VideoDecode without a window (one decoder thread, as the
// window path runs) in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

#include "quelmo_codecs.h"
#include "support/video_streams.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "video_decode/window_decoder.h"

namespace {

qc::test::XvfbServer& server() {
  static qc::test::XvfbServer instance("1920x1080x24");
  setenv("DISPLAY", instance.display().c_str(), 1);
  return instance;
}

struct Stream {
  int width;
  int height;
  std::vector<qc_test::Bytes> packets;
};

const Stream& stream(int height) {
  static std::map<int, Stream> streams;
  auto it = streams.find(height);
  if (it == streams.end()) {
    qc_test::VideoSettings settings;
    settings.width = height * 16 / 9;
    settings.height = height;
    settings.frames = 60;
    it = streams.emplace(height, Stream{settings.width, height, qc_test::encode_video(settings)})
             .first;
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

BENCHMARK(BM_WindowDecode)
    ->ArgsProduct({{720, 1080}, {0, 1}})
    ->ArgNames({"height", "download"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainDecode)->Arg(720)->Arg(1080)->ArgName("height")->Unit(benchmark::kMillisecond);

}  // namespace
