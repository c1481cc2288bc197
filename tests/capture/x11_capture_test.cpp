// Capture through the exports on private X servers, beyond what every
// desktop promises (capture_contract_linux_test.cpp): drawing on the root and
// by windows, several monitors and screens, servers without an extension.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "quelmo_codecs.h"
#include "support/screen_capturer.h"
#include "support/x_desktop.h"
#include "support/xvfb_server.h"

namespace {

using qc::test::ScreenCapturer;
using qc::test::XDesktop;
using qc::test::XvfbServer;

constexpr uint32_t kRed = 0xff0000;
constexpr uint32_t kGreen = 0x00ff00;
constexpr uint32_t kBlue = 0x0000ff;
constexpr uint32_t kBlack = 0x000000;

// A change reaches the capturer through the server's event queue: give it a
// few time-outs before calling it missed.
bool capture_new(ScreenCapturer& capturer) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (capturer.capture()) return true;
  }
  return false;
}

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

TEST_F(X11Capture, DrawingShowsAtItsPlace) {
  desktop_->fill(0, 0, 1920, 1080, kBlack);
  ScreenCapturer capturer(0);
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
    ASSERT_TRUE(capture_new(capturer));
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
  EXPECT_TRUE(capture_new(capturer));  // the destroyed window's area
  EXPECT_FALSE(capturer.capture());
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
    ScreenCapturer capturer(index);
    ASSERT_NE(capturer.cap, nullptr);
    EXPECT_EQ(capturer.geometry.width, o.width);
    EXPECT_EQ(capturer.geometry.height, o.height);
    EXPECT_GE(capturer.geometry.stride_pixels, o.width);
    desktop.fill(0, 0, 3840, 1080, kBlack, 0);
    desktop.fill(0, 0, 640, 480, kBlack, 1);
    desktop.fill(o.left + 10, 20, 30, 40, o.rgb, o.screen);
    ASSERT_TRUE(capture_new(capturer));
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
    desktop.fill(0, 0, 320, 240, kGreen);
    ScreenCapturer capturer(0);
    ASSERT_EQ(capturer.cap != nullptr, c.opens);
    if (!c.opens) continue;
    EXPECT_EQ(capturer.geometry.width, 320);
    EXPECT_EQ(capturer.geometry.height, 240);
    // The still desktop opening found is the first capture's, with plain
    // replies too.
    ASSERT_TRUE(capturer.capture());
    EXPECT_EQ(capturer.first_pixel_not(kGreen), "");
    desktop.fill(0, 0, 320, 240, kRed);
    desktop.fill(300, 200, 20, 40, kBlue);
    ASSERT_TRUE(capture_new(capturer));
    EXPECT_EQ(capturer.rgb(0, 0), kRed);
    EXPECT_EQ(capturer.rgb(299, 239), kRed);
    EXPECT_EQ(capturer.rgb(319, 239), kBlue);
    EXPECT_FALSE(capturer.capture());
  }
}

}  // namespace
