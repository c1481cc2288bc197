// The window decoder (VideoDecoderOpen2 with a window) for H.264 and HEVC on
// an X server of its own: the display named by QC_FUZZ_X_DISPLAY when the
// fuzz script runs one for all its children, else a private Xvfb started at
// the first input and stopped at exit.
//
// The first byte chooses the opening size, the output layout, whether the
// caller passes a buffer, whether the decoder moves to another window after
// the second packet (the key-frame wait) and whether every packet is
// followed by a refresh; the rest is packets. Promises checked on every
// call: the length is 0 or one picture of the opening size, nothing is
// written past that picture, and A is 255 in B, G, R, A pictures.
#include <cstdlib>
#include <memory>
#include <string>

#include "quelmo_codecs.h"
#include "support/annexb.h"
#include "support/guarded_buffer.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "targets/fuzz_input.h"
#include "targets/fuzz_targets.h"
#include "targets/seed_streams.h"

namespace qc_fuzz {

using qc_test::GuardedBuffer;

namespace {

struct Display {
  std::unique_ptr<qc::test::XvfbServer> server;  // null when the script runs one
  std::unique_ptr<qc::test::XWindows> windows;
  uint32_t window[2] = {};
};

Display* g_display = nullptr;

Display& display() {
  if (g_display) return *g_display;
  g_display = new Display;
  std::string name;
  if (const char* shared = std::getenv("QC_FUZZ_X_DISPLAY"); shared && *shared) {
    name = shared;
  } else {
    g_display->server = std::make_unique<qc::test::XvfbServer>("640x480x24");
    QC_FUZZ_CHECK(g_display->server->ok());
    name = g_display->server->display();
  }
  setenv("DISPLAY", name.c_str(), 1);
  g_display->windows = std::make_unique<qc::test::XWindows>(name);
  QC_FUZZ_CHECK(g_display->windows->ok());
  g_display->window[0] = g_display->windows->create(0, 0, 320, 240);
  g_display->window[1] = g_display->windows->create(320, 0, 320, 240);
  // Stopped with the process, so that no private server outlives an exit.
  std::atexit([] {
    delete g_display;
    g_display = nullptr;
  });
  return *g_display;
}

struct WindowConfig {
  int width, height;
  bool rgba, with_buffer, change_window, refresh;
};

WindowConfig config_of(uint8_t config) {
  static constexpr int kSizes[4][2] = {{64, 48}, {96, 64}, {64, 64}, {320, 240}};
  return {kSizes[config & 3][0], kSizes[config & 3][1], (config & 4) != 0,
          (config & 8) == 0,     (config & 16) != 0,    (config & 32) != 0};
}

constexpr int32_t kUnset = -7;

size_t window_decode(int codec, const uint8_t* data, size_t size) {
  Display& d = display();
  FuzzInput input(data, size);
  const WindowConfig c = config_of(input.byte());
  QcVideoDecoder* decoder =
      VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(uint64_t(d.window[0])), 0, codec, 1,
                        c.width, c.height, 0, 0);
  QC_FUZZ_CHECK(decoder != nullptr);
  VideoDecoderChangeRenderRegion(decoder, 0, 0, c.width, c.height);

  const int bpp = c.rgba ? 4 : 3;
  const size_t picture_size = size_t(c.width) * size_t(c.height) * size_t(bpp);
  GuardedBuffer picture(picture_size);
  size_t outputs = 0;
  for (size_t call = 0; !input.empty(); ++call) {
    if (c.change_window && call == 2) {
      VideoDecoderChangeDxva2HWND(decoder, reinterpret_cast<QcWindowHandle>(uint64_t(d.window[1])));
    }
    const FuzzInput::Packet p = input.packet();
    GuardedBuffer packet(p.data, p.size);
    int32_t length = kUnset;
    uint8_t* out = c.with_buffer ? picture.data() : nullptr;
    const int32_t count = static_cast<int32_t>(p.size);
    const bool ok = (c.rgba ? VideoDecodeToRGBA32(decoder, packet.data(), count, out, &length)
                            : VideoDecode(decoder, packet.data(), count, out, &length)) != 0;
    QC_FUZZ_CHECK(packet.guard_intact() && picture.guard_intact());
    // A packet dropped by the key-frame wait leaves the length untouched.
    QC_FUZZ_CHECK(length == kUnset || length == 0 || size_t(length) == picture_size);
    if (ok && length > 0) {
      QC_FUZZ_CHECK(c.with_buffer);
      if (c.rgba) {
        for (size_t i = 3; i < picture_size; i += 4) QC_FUZZ_CHECK(picture.data()[i] == 255);
      }
      ++outputs;
    }
    if (c.refresh) QC_FUZZ_CHECK(VideoDecoderRefresh(decoder) == 0);
  }
  VideoDecoderClose(decoder);
  return outputs;
}

std::vector<uint8_t> as_input(uint8_t config, const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<uint8_t> input{config};
  for (const auto& p : packets) append_packet(input, p.data(), p.size());
  return input;
}

using Packets = std::vector<std::vector<uint8_t>>;

Packets then(Packets first, const Packets& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<Seed> window_decode_seeds(int codec) {
  const bool hevc = codec != 0;
  const char* params = hevc ? "log-level=none:keyint=3:min-keyint=3:scenecut=0:bframes=0"
                            : "log=-1:keyint=3:scenecut=0";
  const std::string aud = std::string(params) + ":aud=1";
  const Packets plain = x26x_packets(codec, 64, 48, 5, AV_PIX_FMT_YUV420P, params);
  const Packets ten_bit = x26x_packets(codec, 64, 48, 3, AV_PIX_FMT_YUV420P10, params);
  const Packets full_chroma = x26x_packets(codec, 64, 48, 3, AV_PIX_FMT_YUV444P, params);
  const Packets full_range = x26x_packets(codec, 64, 48, 3, AV_PIX_FMT_YUV420P, params, true);
  Packets short_codes = plain;
  for (auto& packet : short_codes) packet = qc_test::with_start_codes(packet, hevc, 3);
  const Packets delimited = x26x_packets(codec, 64, 48, 5, AV_PIX_FMT_YUV420P, aud.c_str());
  std::vector<Seed> seeds = {
      {"64x48-bgr", as_input(0, plain)},
      {"64x48-bgra-refreshed", as_input(4 | 32, plain)},
      {"no-buffer", as_input(8, plain), false},
      {"10-bit-then-8-bit", as_input(0, then(ten_bit, plain))},
      {"4:4:4-then-4:2:0", as_input(4, then(full_chroma, plain))},
      {"range-change", as_input(0, then(plain, full_range))},
      {"delimiters-window-change", as_input(16, delimited)},
      {"3-byte-start-codes-window-change", as_input(16 | 4, short_codes)},
  };
  if (!hevc) {
    const std::string interlaced = std::string(params) + ":interlaced=1";
    seeds.push_back(
        {"interlaced-320x240",
         as_input(3, x26x_packets(0, 320, 240, 3, AV_PIX_FMT_YUV420P, interlaced.c_str()))});
  }
  return seeds;
}

}  // namespace

size_t window_decode_h264(const uint8_t* data, size_t size) {
  return window_decode(0, data, size);
}
size_t window_decode_hevc(const uint8_t* data, size_t size) {
  return window_decode(1, data, size);
}
std::vector<Seed> window_decode_h264_seeds() {
  return window_decode_seeds(0);
}
std::vector<Seed> window_decode_hevc_seeds() {
  return window_decode_seeds(1);
}

}  // namespace qc_fuzz
