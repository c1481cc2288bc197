// What every desktop capture promises, through the exports, run on each of
// Linux's desktops: an X server (Xvfb) and a Wayland session (headless sway
// with the ScreenCast portal and PipeWire). Each desktop's own cases are in
// its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/last_error.h"
#include "quelmo_codecs.h"
#include "support/screen_capturer.h"
#include "support/wayland_desktop.h"
#include "support/x_desktop.h"
#include "support/xvfb_server.h"

namespace {

using qc::test::ScreenCapturer;

constexpr uint32_t kRed = 0xff0000;  // every desktop starts so
// A code no capture records, to see whether a call records one.
constexpr int32_t kOtherCode = QC_ERROR_NO_DECODER;

// A private desktop of 640 x 480, painted red, that the test process
// captures.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Empty when it runs; otherwise why not. unavailable: it cannot run here.
  virtual std::string start(bool* unavailable) = 0;
  virtual bool paint(uint32_t rgb) = 0;
  // Changes the desktop's size to resized_width() x resized_height().
  virtual bool resize() = 0;
  virtual int resized_width() const = 0;
  virtual int resized_height() const = 0;
  // The fourth byte of each pixel, where the desktop fixes it.
  virtual std::optional<uint8_t> alpha() const = 0;
};

class XvfbDesktop : public Desktop {
 public:
  std::string start(bool*) override {
    server_ = std::make_unique<qc::test::XvfbServer>("640x480x24");
    if (!server_->ok()) return "Xvfb did not start";
    setenv("DISPLAY", server_->display().c_str(), 1);
    drawing_ = std::make_unique<qc::test::XDesktop>(server_->display());
    if (!drawing_->ok()) return "no connection to Xvfb";
    drawing_->fill(0, 0, 640, 480, kRed);
    return {};
  }
  bool paint(uint32_t rgb) override {
    drawing_->fill(0, 0, 640, 480, rgb);
    return true;
  }
  bool resize() override {
    // Xvfb's screen cannot grow past the size it started with.
    return server_->run({"xrandr", "--newmode", "320x240", "6.00", "320", "336", "360", "400",
                         "240", "243", "247", "250"}) == 0 &&
           server_->run({"xrandr", "--addmode", "screen", "320x240"}) == 0 &&
           server_->run({"xrandr", "--output", "screen", "--mode", "320x240"}) == 0;
  }
  int resized_width() const override { return 320; }
  int resized_height() const override { return 240; }
  std::optional<uint8_t> alpha() const override { return 0; }  // depth 24: X leaves it 0

 private:
  std::unique_ptr<qc::test::XvfbServer> server_;
  std::unique_ptr<qc::test::XDesktop> drawing_;
};

class SwayDesktop : public Desktop {
 public:
  std::string start(bool* unavailable) override {
    rig_ = std::make_unique<qc::test::WaylandDesktop>("640x480");
    *unavailable = rig_->unavailable();
    if (!rig_->ok()) return rig_->why().empty() ? "the rig did not start" : rig_->why();
    rig_->enter();
    return {};
  }
  bool paint(uint32_t rgb) override { return rig_->paint(rgb); }
  bool resize() override {
    return rig_->swaymsg({"output", "HEADLESS-1", "resolution", "800x600"}) == 0;
  }
  int resized_width() const override { return 800; }
  int resized_height() const override { return 600; }
  std::optional<uint8_t> alpha() const override { return std::nullopt; }

 private:
  std::unique_ptr<qc::test::WaylandDesktop> rig_;
};

struct Backend {
  const char* name;
  std::function<std::unique_ptr<Desktop>()> make;
};

class CaptureContract : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    desktop_ = GetParam().make();
    bool unavailable = false;
    const std::string why = desktop_->start(&unavailable);
    if (unavailable) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
  }
  // Paints the desktop and captures until `seen` holds for a capture,
  // painting again after every 100 captures without it (see
  // ScreenCapturer::capture_all).
  bool paint_until(uint32_t rgb, const std::function<bool()>& seen) {
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (attempt % 100 == 0 && !desktop_->paint(rgb)) return false;
      if (seen()) return true;
    }
    return false;
  }
  bool paint_until_all(ScreenCapturer& capturer, uint32_t rgb, std::string* mismatch) {
    return desktop_->paint(rgb) &&
           capturer.capture_all(rgb, mismatch, 500, [&] { return desktop_->paint(rgb); });
  }
  std::unique_ptr<Desktop> desktop_;
};

TEST_P(CaptureContract, GeometryOfTheOutputAndNoOther) {
  ScreenCapturer capturer;
  ASSERT_NE(capturer.cap, nullptr);
  EXPECT_EQ(capturer.geometry.width, 640);
  EXPECT_EQ(capturer.geometry.height, 480);
  EXPECT_GE(capturer.geometry.stride_pixels, 640);
  EXPECT_EQ(capturer.geometry.height_again, 480);

  QcDxgiScreenCap* without_geometry = DxgiScreenCapOpen(0, 0, nullptr);
  EXPECT_NE(without_geometry, nullptr);
  DxgiScreenCapClose(without_geometry);
  for (const int index : {1, -1, INT_MIN}) {
    CaptureGeometry untouched{-1, -1, -1, -1};
    EXPECT_EQ(DxgiScreenCapOpen(index, 0, &untouched.width), nullptr) << index;
    EXPECT_EQ(untouched.width, -1);
  }
}

// A still desktop is there at the first capture; after that a still desktop
// gives false and leaves the destination as it was.
TEST_P(CaptureContract, FirstCaptureDeliversTheStillDesktopThenFalse) {
  ScreenCapturer capturer;
  ASSERT_NE(capturer.cap, nullptr);
  ASSERT_TRUE(capturer.capture());
  EXPECT_EQ(capturer.first_pixel_not(kRed), "");
  capturer.drain();
  capturer.picture.assign(capturer.picture.size(), 0x5A);
  qc::record_last_error(kOtherCode);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(capturer.capture());
  EXPECT_TRUE(capturer.untouched());
  EXPECT_EQ(qc::last_error(), kOtherCode);  // still is not lost
}

TEST_P(CaptureContract, ChangeIsDeliveredInBgraOrder) {
  ScreenCapturer capturer;
  ASSERT_NE(capturer.cap, nullptr);
  std::string mismatch = "no picture";
  ASSERT_TRUE(paint_until_all(capturer, 0x2050c0, &mismatch)) << mismatch;
  EXPECT_EQ(capturer.picture[0], 0xc0);
  EXPECT_EQ(capturer.picture[1], 0x50);
  EXPECT_EQ(capturer.picture[2], 0x20);
  if (const auto alpha = desktop_->alpha()) {
    EXPECT_EQ(capturer.picture[3], *alpha);
  }
}

TEST_P(CaptureContract, ByteCountIsCutToThePicture) {
  ScreenCapturer capturer;
  ASSERT_NE(capturer.cap, nullptr);
  capturer.drain();
  const int32_t picture = capturer.bytes();
  constexpr int32_t kGuard = 4096;
  std::vector<uint8_t> buffer(static_cast<size_t>(picture) + kGuard);
  struct Case {
    int32_t byte_count, written;
    uint32_t rgb;
  };
  for (const Case c : {Case{8, 8, 0x0000ff}, Case{picture + 1, picture, 0x00ff00},
                       Case{INT_MAX, picture, 0xffff00}}) {
    SCOPED_TRACE(c.byte_count);
    ASSERT_TRUE(paint_until(c.rgb, [&] {
      std::fill(buffer.begin(), buffer.end(), 0x5A);
      return DxgiScreenCapCapture(capturer.cap, buffer.data(), c.byte_count) &&
             buffer[0] == (c.rgb & 0xff) && buffer[1] == (c.rgb >> 8 & 0xff) &&
             buffer[2] == c.rgb >> 16;
    }));
    // G of the last pixel written.
    EXPECT_EQ(buffer[static_cast<size_t>(c.written) - 4 + 1], c.rgb >> 8 & 0xff);
    EXPECT_EQ(std::count(buffer.begin() + c.written, buffer.end(), 0x5A),
              static_cast<long>(buffer.size()) - c.written);
  }
}

TEST_P(CaptureContract, NullAndNegativeArgumentsWriteNothingAndKeepTheFirstCapture) {
  uint8_t byte = 0x5A;
  EXPECT_FALSE(DxgiScreenCapCapture(nullptr, &byte, 1));
  EXPECT_EQ(byte, 0x5A);
  DxgiScreenCapClose(nullptr);
  ScreenCapturer capturer;
  ASSERT_NE(capturer.cap, nullptr);
  EXPECT_FALSE(DxgiScreenCapCapture(capturer.cap, nullptr, capturer.bytes()));
  EXPECT_FALSE(DxgiScreenCapCapture(capturer.cap, capturer.picture.data(), -1));
  EXPECT_TRUE(capturer.untouched());
  // The first capture is still the first.
  ASSERT_TRUE(capturer.capture());
  EXPECT_EQ(capturer.first_pixel_not(kRed), "");
}

// A size change loses the capturer for good, and each of its falses says
// so; one opened afterwards has the new size.
TEST_P(CaptureContract, SizeChangeLosesTheCapturerWithTheErrorCode) {
  {
    ScreenCapturer before;
    ASSERT_NE(before.cap, nullptr);
    ASSERT_TRUE(before.capture());
    ASSERT_TRUE(desktop_->resize());
    ASSERT_TRUE(desktop_->paint(0x0000ff));
    // Lost, not merely still: the repaint after the change never shows.
    bool lost = false, repaint_seen = false;
    for (int attempt = 0; attempt < 500 && !lost; ++attempt) {
      qc::record_last_error(kOtherCode);
      const bool taken = before.capture();
      repaint_seen = repaint_seen || (taken && before.first_pixel_not(0x0000ff).empty());
      lost = !taken && qc::last_error() == QC_ERROR_CAPTURE_LOST;
    }
    ASSERT_TRUE(lost);
    EXPECT_FALSE(repaint_seen);
    before.picture.assign(before.picture.size(), 0x5A);
    for (int i = 0; i < 5; ++i) {
      qc::record_last_error(kOtherCode);
      EXPECT_FALSE(before.capture());
      EXPECT_EQ(qc::last_error(), QC_ERROR_CAPTURE_LOST);
    }
    EXPECT_TRUE(before.untouched());
  }
  ScreenCapturer after;
  ASSERT_NE(after.cap, nullptr);
  EXPECT_EQ(after.geometry.width, desktop_->resized_width());
  EXPECT_EQ(after.geometry.height, desktop_->resized_height());
  EXPECT_GE(after.geometry.stride_pixels, desktop_->resized_width());
  std::string mismatch = "no picture";
  EXPECT_TRUE(paint_until_all(after, 0xff00ff, &mismatch)) << mismatch;
}

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.name;
}

// Named by their desktop first, so that a run of one desktop's tests (the
// Wayland ones under ThreadSanitizer, say) takes these too.
INSTANTIATE_TEST_SUITE_P(X11, CaptureContract,
                         ::testing::Values(Backend{"Xvfb",
                                                   [] { return std::make_unique<XvfbDesktop>(); }}),
                         backend_name);
INSTANTIATE_TEST_SUITE_P(Wayland, CaptureContract,
                         ::testing::Values(Backend{"Sway",
                                                   [] { return std::make_unique<SwayDesktop>(); }}),
                         backend_name);

}  // namespace
