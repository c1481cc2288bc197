// Capture through the exports on private X servers: geometry, pixels, the
// damage that makes a frame new, several monitors and screens, and a mode
// change that loses the capturer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "quelmo_codecs.h"
#include "support/x_desktop.h"
#include "support/xvfb_server.h"

namespace {

using qc::test::XDesktop;
using qc::test::XvfbServer;

constexpr uint32_t kRed = 0xff0000;
constexpr uint32_t kGreen = 0x00ff00;
constexpr uint32_t kBlue = 0x0000ff;
constexpr uint32_t kBlack = 0x000000;

// A capturer and the picture it fills.
struct Capturer {
  QcDxgiScreenCap* cap = nullptr;
  CaptureGeometry geometry{-1, -1, -1, -1};
  std::vector<uint8_t> picture;

  explicit Capturer(int index) {
    cap = DxgiScreenCapOpen(index, 0, &geometry.width);
    if (cap) picture.assign(static_cast<size_t>(bytes()), 0x5A);
  }
  ~Capturer() { DxgiScreenCapClose(cap); }
  Capturer(const Capturer&) = delete;
  Capturer& operator=(const Capturer&) = delete;

  int32_t bytes() const { return geometry.stride_pixels * 4 * geometry.height; }
  // A change reaches the capturer through the server's event queue: give it
  // a few time-outs before calling it missed.
  bool capture_new() {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (DxgiScreenCapCapture(cap, picture.data(), bytes())) return true;
    }
    return false;
  }
  // B, G, R of the pixel as 0xRRGGBB.
  uint32_t rgb(int x, int y) const {
    const uint8_t* p = &picture[(static_cast<size_t>(y) * geometry.stride_pixels + x) * 4];
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
};

class X11Capture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XvfbServer("1920x1080x24"); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->ok());
    setenv("DISPLAY", server_->display().c_str(), 1);
    desktop_ = std::make_unique<XDesktop>(server_->display());
    ASSERT_TRUE(desktop_->ok());
  }

  static XvfbServer* server_;
  std::unique_ptr<XDesktop> desktop_;
};
XvfbServer* X11Capture::server_ = nullptr;

TEST_F(X11Capture, GeometryOfTheOnlyOutput) {
  Capturer capturer(0);
  ASSERT_NE(capturer.cap, nullptr);
  EXPECT_EQ(capturer.geometry.width, 1920);
  EXPECT_EQ(capturer.geometry.height, 1080);
  EXPECT_GE(capturer.geometry.stride_pixels, 1920);
  EXPECT_EQ(capturer.geometry.height_again, 1080);

  QcDxgiScreenCap* without_geometry = DxgiScreenCapOpen(0, 0, nullptr);
  EXPECT_NE(without_geometry, nullptr);
  DxgiScreenCapClose(without_geometry);
  for (const int index : {1, -1}) {
    CaptureGeometry untouched{-1, -1, -1, -1};
    EXPECT_EQ(DxgiScreenCapOpen(index, 0, &untouched.width), nullptr) << index;
    EXPECT_EQ(untouched.width, -1);
  }
}

TEST_F(X11Capture, RedDesktopCapturesAsBgrAndTheServersFourthByte) {
  Capturer capturer(0);
  ASSERT_NE(capturer.cap, nullptr);
  desktop_->fill(0, 0, 1920, 1080, kRed);
  ASSERT_TRUE(capturer.capture_new());
  const auto& p = capturer.picture;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 0);  // depth 24: X leaves it 0
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) {
      if (capturer.rgb(x, y) != kRed) FAIL() << "pixel " << x << "," << y;
    }
  }
}

TEST_F(X11Capture, UnchangedDesktopReturnsFalseAndLeavesTheDestination) {
  desktop_->fill(0, 0, 1920, 1080, kBlack);
  Capturer capturer(0);
  ASSERT_NE(capturer.cap, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(DxgiScreenCapCapture(capturer.cap, capturer.picture.data(), capturer.bytes()));
  }
  EXPECT_EQ(capturer.picture, std::vector<uint8_t>(capturer.picture.size(), 0x5A));
}

TEST_F(X11Capture, DrawingShowsAtItsPlace) {
  desktop_->fill(0, 0, 1920, 1080, kBlack);
  Capturer capturer(0);
  ASSERT_NE(capturer.cap, nullptr);
  struct Rect {
    int x, y, width, height;
    uint32_t rgb;
    bool as_window;
  };
  // On the root itself, and by a window (the way applications draw).
  for (const Rect r :
       {Rect{100, 200, 50, 30, kGreen, false}, Rect{1500, 900, 40, 20, kBlue, true}}) {
    SCOPED_TRACE(r.as_window ? "window" : "root");
    uint32_t window = 0;
    if (r.as_window) {
      window = desktop_->show_window(r.x, r.y, r.width, r.height, r.rgb);
    } else {
      desktop_->fill(r.x, r.y, r.width, r.height, r.rgb);
    }
    ASSERT_TRUE(capturer.capture_new());
    const int right = r.x + r.width - 1, bottom = r.y + r.height - 1;
    EXPECT_EQ(capturer.rgb(r.x, r.y), r.rgb);
    EXPECT_EQ(capturer.rgb(right, bottom), r.rgb);
    EXPECT_EQ(capturer.rgb(r.x - 1, r.y), kBlack);
    EXPECT_EQ(capturer.rgb(r.x, r.y - 1), kBlack);
    EXPECT_EQ(capturer.rgb(right + 1, bottom), kBlack);
    EXPECT_EQ(capturer.rgb(right, bottom + 1), kBlack);
    if (window) desktop_->destroy_window(window);
  }
  // Taking the last change leaves nothing new behind.
  EXPECT_TRUE(capturer.capture_new());  // the destroyed window's area
  EXPECT_FALSE(DxgiScreenCapCapture(capturer.cap, capturer.picture.data(), capturer.bytes()));
}

TEST_F(X11Capture, ByteCountIsCutToThePicture) {
  Capturer capturer(0);
  ASSERT_NE(capturer.cap, nullptr);
  const int32_t picture = capturer.bytes();
  constexpr int32_t kGuard = 4096;
  std::vector<uint8_t> buffer(static_cast<size_t>(picture) + kGuard, 0x5A);
  struct Case {
    int32_t byte_count, written;
  };
  for (const Case c : {Case{INT_MAX, picture}, Case{picture + 1, picture}, Case{8, 8}}) {
    SCOPED_TRACE(c.byte_count);
    std::fill(buffer.begin(), buffer.end(), 0x5A);
    desktop_->fill(0, 0, 1920, 1080, kGreen ^ static_cast<uint32_t>(c.byte_count & 0xff));
    bool captured = false;
    for (int attempt = 0; attempt < 10 && !captured; ++attempt) {
      captured = DxgiScreenCapCapture(capturer.cap, buffer.data(), c.byte_count);
    }
    ASSERT_TRUE(captured);
    EXPECT_EQ(buffer[c.written - 4 + 1], 0xff);  // G of the last pixel written
    EXPECT_EQ(std::count(buffer.begin() + c.written, buffer.end(), 0x5A),
              static_cast<long>(buffer.size()) - c.written);
  }
}

TEST_F(X11Capture, NullHandleAndNullDestination) {
  uint8_t byte = 0x5A;
  EXPECT_FALSE(DxgiScreenCapCapture(nullptr, &byte, 1));
  DxgiScreenCapClose(nullptr);
  Capturer capturer(0);
  ASSERT_NE(capturer.cap, nullptr);
  desktop_->fill(0, 0, 8, 8, kBlue);
  EXPECT_FALSE(DxgiScreenCapCapture(capturer.cap, nullptr, capturer.bytes()));
  // The change is still there for a real destination.
  EXPECT_TRUE(capturer.capture_new());
  EXPECT_EQ(capturer.rgb(0, 0), kBlue);
}

// Two monitors split one wide screen; a second screen is a second adapter.
TEST(X11CaptureLayout, MonitorsThenScreensInOrder) {
  XvfbServer server("3840x1080x24", {"-screen", "1", "640x480x24"});
  ASSERT_TRUE(server.ok());
  ASSERT_EQ(server.run({"xrandr", "--setmonitor", "left", "1920/508x1080/286+0+0", "screen"}), 0);
  ASSERT_EQ(server.run({"xrandr", "--setmonitor", "right", "1920/508x1080/286+1920+0", "none"}), 0);
  setenv("DISPLAY", server.display().c_str(), 1);
  XDesktop desktop(server.display());
  ASSERT_TRUE(desktop.ok());

  struct Output {
    int width, height;
    int screen, left;  // where its picture starts on its screen
    uint32_t rgb;
  };
  const Output outputs[] = {
      {1920, 1080, 0, 0, kRed}, {1920, 1080, 0, 1920, kGreen}, {640, 480, 1, 0, kBlue}};
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const Output& o = outputs[index];
    Capturer capturer(index);
    ASSERT_NE(capturer.cap, nullptr);
    EXPECT_EQ(capturer.geometry.width, o.width);
    EXPECT_EQ(capturer.geometry.height, o.height);
    EXPECT_GE(capturer.geometry.stride_pixels, o.width);
    desktop.fill(0, 0, 3840, 1080, kBlack, 0);
    desktop.fill(0, 0, 640, 480, kBlack, 1);
    desktop.fill(o.left + 10, 20, 30, 40, o.rgb, o.screen);
    ASSERT_TRUE(capturer.capture_new());
    EXPECT_EQ(capturer.rgb(10, 20), o.rgb);
    EXPECT_EQ(capturer.rgb(39, 59), o.rgb);
    EXPECT_EQ(capturer.rgb(9, 20), kBlack);
    EXPECT_EQ(capturer.rgb(40, 59), kBlack);
  }
  EXPECT_EQ(DxgiScreenCapOpen(3, 0, nullptr), nullptr);
}

// Servers without an extension: plain images stand in for shared memory, the
// whole screen for RandR's monitors; without Damage nothing can be captured.
TEST(X11CaptureExtensions, EachMissingExtension) {
  struct Case {
    const char* extension;
    bool opens;
  };
  for (const Case c : {Case{"MIT-SHM", true}, Case{"RANDR", true}, Case{"DAMAGE", false}}) {
    SCOPED_TRACE(c.extension);
    XvfbServer server("320x240x24", {"-extension", c.extension});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    XDesktop desktop(server.display());
    ASSERT_TRUE(desktop.ok());
    Capturer capturer(0);
    ASSERT_EQ(capturer.cap != nullptr, c.opens);
    if (!c.opens) continue;
    EXPECT_EQ(capturer.geometry.width, 320);
    EXPECT_EQ(capturer.geometry.height, 240);
    desktop.fill(0, 0, 320, 240, kRed);
    desktop.fill(300, 200, 20, 40, kBlue);
    ASSERT_TRUE(capturer.capture_new());
    EXPECT_EQ(capturer.rgb(0, 0), kRed);
    EXPECT_EQ(capturer.rgb(299, 239), kRed);
    EXPECT_EQ(capturer.rgb(319, 239), kBlue);
    EXPECT_FALSE(DxgiScreenCapCapture(capturer.cap, capturer.picture.data(), capturer.bytes()));
  }
}

TEST(X11CaptureModeChange, EveryCaptureFailsUntilOpenedAgain) {
  XvfbServer server("1920x1080x24");
  ASSERT_TRUE(server.ok());
  setenv("DISPLAY", server.display().c_str(), 1);
  XDesktop desktop(server.display());
  ASSERT_TRUE(desktop.ok());
  Capturer before(0);
  ASSERT_NE(before.cap, nullptr);

  ASSERT_EQ(server.run({"xrandr", "--newmode", "1280x720", "74.25", "1280", "1390", "1430", "1650",
                        "720", "725", "730", "750"}),
            0);
  ASSERT_EQ(server.run({"xrandr", "--addmode", "screen", "1280x720"}), 0);
  ASSERT_EQ(server.run({"xrandr", "--output", "screen", "--mode", "1280x720"}), 0);
  for (int i = 0; i < 3; ++i) {
    desktop.fill(0, 0, 64, 64, i % 2 ? kRed : kGreen);
    EXPECT_FALSE(DxgiScreenCapCapture(before.cap, before.picture.data(), before.bytes()));
  }
  EXPECT_EQ(before.picture, std::vector<uint8_t>(before.picture.size(), 0x5A));

  Capturer after(0);
  ASSERT_NE(after.cap, nullptr);
  EXPECT_EQ(after.geometry.width, 1280);
  EXPECT_EQ(after.geometry.height, 720);
  desktop.fill(0, 0, 64, 64, kBlue);
  ASSERT_TRUE(after.capture_new());
  EXPECT_EQ(after.rgb(63, 63), kBlue);
}

}  // namespace
