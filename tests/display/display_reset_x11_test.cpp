// Openings on an X server left to its default: it resets whenever its last
// client leaves, and drops the connections it has not answered yet. Each
// opening of the table runs round after round on one such server; the rows
// without another client open right after the server reset, as the previous
// round's closing left it without clients.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/video_streams.h"
#include "support/x_client_process.h"
#include "support/x_desktop.h"
#include "support/x_display_variable.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"

namespace qc::test {
namespace {

constexpr int kRounds = 50;
constexpr int kWidth = 320;
constexpr int kHeight = 180;

enum class Kind { capturer, window_decoder };

// Who else is connected while an opening runs.
enum class Company {
  none,            // nobody: the opening comes right after a reset
  window_process,  // the window's owner, a process of its own, gone after each round
  kept_client,     // a client of the test's own for the whole table, as the fault suites have
};

struct Opening {
  const char* name;
  Kind kind;
  Company company;
};

void PrintTo(const Opening& opening, std::ostream* out) {
  *out << opening.name;
}

const Opening kOpenings[] = {
    {"CapturerAlone", Kind::capturer, Company::none},
    {"CapturerBesideADesktopClient", Kind::capturer, Company::kept_client},
    {"WindowDecoderOnTheRootWindowAlone", Kind::window_decoder, Company::none},
    {"WindowDecoderOnAnotherProcesssWindow", Kind::window_decoder, Company::window_process},
    {"WindowDecoderBesideItsWindowsClient", Kind::window_decoder, Company::kept_client},
};

const std::vector<std::vector<uint8_t>>& packets() {
  static const auto stream = [] {
    qc_test::VideoSettings settings;
    settings.encoder = "libx264";
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frames = 4;
    return qc_test::encode_video(settings);
  }();
  return stream;
}

// Opens a capturer, has the desktop change and captures the change.
// draw: paints the desktop, through a client of the caller's choosing.
std::string capture_round(uint32_t rgb, const std::function<void(uint32_t)>& draw) {
  CaptureGeometry geometry{};
  QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
  if (!cap) return "DxgiScreenCapOpen gave null";
  std::vector<uint8_t> picture(size_t(geometry.stride_pixels) * 4 * geometry.height);
  draw(rgb);
  bool captured = false;
  for (int attempt = 0; attempt < 10 && !captured; ++attempt) {
    captured = DxgiScreenCapCapture(cap, picture.data(), int32_t(picture.size()));
  }
  DxgiScreenCapClose(cap);
  if (!captured) return "no capture";
  const uint32_t seen = uint32_t{picture[2]} << 16 | uint32_t{picture[1]} << 8 | picture[0];
  if (seen != rgb) return "captured another picture";
  return {};
}

// Opens a window decoder on window, decodes into it and closes it.
std::string decode_round(uint32_t window) {
  ::testing::internal::CaptureStdout();
  QcVideoDecoder* decoder = VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(uintptr_t{window}),
                                              0, 0, 1, kWidth, kHeight, 0, 0);
  ::testing::internal::GetCapturedStdout();
  if (!decoder) return "VideoDecoderOpen2 gave null";
  std::vector<uint8_t> picture(size_t{kWidth} * kHeight * 3);
  // Each picture fills the whole buffer.
  int32_t length = 0;
  int pictures = 0;
  for (const auto& packet : packets()) {
    if (VideoDecode(decoder, packet.data(), int32_t(packet.size()), picture.data(), &length) &&
        length == int32_t(picture.size())) {
      ++pictures;
    }
  }
  VideoDecoderClose(decoder);
  if (pictures == 0) return "no picture decoded";
  return {};
}

class ResettingServer : public ::testing::TestWithParam<Opening> {};

TEST_P(ResettingServer, EveryOpeningSucceeds) {
  const Opening& opening = GetParam();
  ASSERT_FALSE(packets().empty());
  XvfbServer server("640x480x24", {}, ServerReset::when_last_client_leaves);
  ASSERT_TRUE(server.ok());
  DisplayVariable display(server.display());

  // The root window keeps its id across resets; learnt from a client that
  // leaves at once.
  uint32_t root = 0;
  {
    XClientProcess probe(server.display(), [](XDesktop& desktop) { return desktop.root(); });
    ASSERT_TRUE(probe.ok());
    root = probe.value();
  }
  std::unique_ptr<XDesktop> kept;
  if (opening.company == Company::kept_client) {
    kept = std::make_unique<XDesktop>(server.display());
    ASSERT_TRUE(kept->ok());
  }

  std::vector<std::string> failures;
  for (int round = 0; round < kRounds; ++round) {
    std::string failure;
    if (opening.kind == Kind::capturer) {
      const uint32_t rgb = round % 2 ? 0xff0000 : 0x00ff00;
      failure = capture_round(rgb, [&](uint32_t colour) {
        if (kept) {
          kept->fill(0, 0, 16, 16, colour);
          return;
        }
        // Another program paints and leaves; the capturer keeps the server.
        const XClientProcess painter(server.display(), [colour](XDesktop& desktop) {
          desktop.fill(0, 0, 16, 16, colour);
          return 0u;
        });
      });
    } else if (opening.company == Company::none) {
      failure = decode_round(root);
    } else if (kept) {
      const uint32_t window = kept->show_window(0, 0, kWidth, kHeight, 0);
      failure = decode_round(window);
      kept->destroy_window(window);
    } else {
      const XClientProcess owner(server.display(), [](XDesktop& desktop) {
        return desktop.show_window(0, 0, kWidth, kHeight, 0);
      });
      if (!owner.ok()) {
        failure = "the window's owner could not start";
      } else {
        failure = decode_round(owner.value());
      }
    }
    if (!failure.empty()) failures.push_back("round " + std::to_string(round) + ": " + failure);
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kRounds << " openings failed, "
                                << ::testing::PrintToString(failures);
}

INSTANTIATE_TEST_SUITE_P(Openings, ResettingServer, ::testing::ValuesIn(kOpenings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qc::test
