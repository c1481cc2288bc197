// Capture through the exports in a Wayland session, on a private headless
// sway with the ScreenCast portal and PipeWire, beyond what every desktop
// promises (capture_contract_linux_test.cpp): the session's marks, a second
// screencast of a still screen, the restore token, the portal's answers and
// signals, a dying desktop, and the way back to X11 where the portal is
// missing or refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/last_error.h"
#include "quelmo_codecs.h"
#include "support/child_process.h"
#include "support/screen_capturer.h"
#include "support/wayland_desktop.h"
#include "support/x_desktop.h"
#include "support/xvfb_server.h"

namespace {

using qc::test::run_program;
using qc::test::ScreenCapturer;
using qc::test::WaylandDesktop;
using qc::test::XDesktop;
using qc::test::XvfbServer;

class WaylandCapture : public ::testing::Test {
 protected:
  void start(const std::string& size = "640x480", bool stock_portal = false) {
    desktop_ = std::make_unique<WaylandDesktop>(size, stock_portal);
    if (desktop_->unavailable()) GTEST_SKIP() << desktop_->why();
    ASSERT_TRUE(desktop_->ok()) << desktop_->why();
    desktop_->enter();
  }
  void SetUp() override { start(); }
  // The wlroots portal's last lines, for a failed opening: whether it
  // answered, made the stream and gave it buffers.
  std::string portal_tail() const {
    const std::string log = desktop_->portal_log();
    size_t from = log.size();
    for (int lines = 0; lines < 25 && from != 0 && from != std::string::npos; ++lines) {
      from = log.rfind('\n', from - 1);
    }
    from = from == std::string::npos ? 0 : from;
    return "\nthe wlroots portal's last lines:\n" + log.substr(from);
  }

  std::unique_ptr<WaylandDesktop> desktop_;
};

// Either mark of a Wayland session is enough to choose the portal.
TEST_F(WaylandCapture, EitherSessionVariableChoosesThePortal) {
  const std::string display = std::getenv("WAYLAND_DISPLAY");
  for (const bool by_type : {true, false}) {
    if (by_type) {
      unsetenv("WAYLAND_DISPLAY");
    } else {
      setenv("WAYLAND_DISPLAY", display.c_str(), 1);
      unsetenv("XDG_SESSION_TYPE");
    }
    ScreenCapturer capturer;
    EXPECT_NE(capturer.cap, nullptr) << (by_type ? "XDG_SESSION_TYPE" : "WAYLAND_DISPLAY");
    EXPECT_EQ(capturer.geometry.width, 640);
  }
}

// The compositor tracks damage per client (the portal): a second screencast
// of a still screen gets no picture until the screen changes, so even its
// first capture has nothing to give.
TEST_F(WaylandCapture, ReopeningOnAStillScreenAnswersFalseUntilAChange) {
  { ScreenCapturer first; }
  ScreenCapturer second;
  ASSERT_NE(second.cap, nullptr) << portal_tail();
  EXPECT_EQ(second.geometry.width, 640);
  EXPECT_GE(second.geometry.stride_pixels, 640);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(second.capture());
  EXPECT_EQ(second.picture, std::vector<uint8_t>(second.picture.size(), 0x5A));
  ASSERT_TRUE(desktop_->paint(0xffff00));
  std::string mismatch = "no picture";
  EXPECT_TRUE(second.capture_all(0xffff00, &mismatch, 500, [&] {
    return desktop_->paint(0xffff00);
  })) << mismatch;
}

TEST_F(WaylandCapture, SecondOpeningHandsThePortalTheRestoreToken) {
  { ScreenCapturer first; }
  EXPECT_EQ(desktop_->portal_log().find("restore data available"), std::string::npos);
  ScreenCapturer second;
  ASSERT_NE(second.cap, nullptr) << portal_tail();
  EXPECT_NE(desktop_->portal_log().find("restore data available"), std::string::npos);
}

// An opening holds the portal connection while the portal answers (for
// minutes where it shows a chooser); closing another capturer meanwhile
// returns at once, and its session is closed when the opening lets go.
TEST_F(WaylandCapture, ClosingDoesNotWaitForAnotherThreadsOpening) {
  const auto sessions_closed = [&] {
    const std::string log = desktop_->portal_log();
    int count = 0;
    for (size_t at = 0; (at = log.find("dbus: session closed", at)) != std::string::npos; ++at) {
      ++count;
    }
    return count;
  };
  auto first = std::make_unique<ScreenCapturer>();
  ASSERT_NE(first->cap, nullptr) << portal_tail();
  ASSERT_TRUE(desktop_->signal_portal(SIGSTOP));
  std::unique_ptr<ScreenCapturer> second;
  std::thread opener([&] { second = std::make_unique<ScreenCapturer>(); });
  // The opening is now waiting on the stalled portal (its calls wait 5 s).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto closing = std::chrono::steady_clock::now();
  first.reset();
  const auto took = std::chrono::steady_clock::now() - closing;
  ASSERT_TRUE(desktop_->signal_portal(SIGCONT));
  opener.join();
  EXPECT_LT(took, std::chrono::seconds(2));
  ASSERT_NE(second->cap, nullptr) << portal_tail();
  for (int i = 0; i < 500 && sessions_closed() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(sessions_closed(), 1) << portal_tail();
}

// Any client on the bus can address a signal to the library's connection,
// past the match rules: a Closed signal that does not come from the portal
// ends nothing.
TEST_F(WaylandCapture, ClosedSignalFromAnotherClientIsIgnored) {
  ScreenCapturer capturer;
  ASSERT_NE(capturer.cap, nullptr) << portal_tail();
  // The portal names the session .../session/<connection, ':' and '.' as
  // '_'>/<token> and logs it.
  const std::string log = desktop_->portal_log();
  const std::string mark = "session_handle: ";
  const size_t at = log.rfind(mark);
  ASSERT_NE(at, std::string::npos) << portal_tail();
  const std::string handle = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
  const size_t name_at = handle.find("/session/");
  ASSERT_NE(name_at, std::string::npos) << handle;
  std::string connection = handle.substr(name_at + 9);
  ASSERT_NE(connection.find('/'), std::string::npos) << handle;
  connection.resize(connection.find('/'));
  std::replace(connection.begin(), connection.end(), '_', '.');
  connection.insert(connection.begin(), ':');
  ASSERT_EQ(run_program({"dbus-send", "--session", "--type=signal", "--dest=" + connection, handle,
                         "org.freedesktop.portal.Session.Closed"}),
            0);
  capturer.drain();
  ASSERT_TRUE(desktop_->paint(0x00ffff));
  std::string mismatch = "no picture";
  EXPECT_TRUE(capturer.capture_all(0x00ffff, &mismatch, 500, [&] {
    return desktop_->paint(0x00ffff);
  })) << mismatch;
}

TEST_F(WaylandCapture, DesktopKilledMidCaptureLeavesTheHostAndLosesTheCapturer) {
  ScreenCapturer capturer;
  ASSERT_NE(capturer.cap, nullptr) << portal_tail();
  ASSERT_TRUE(desktop_->paint(0x808080));
  std::string mismatch = "no picture";
  ASSERT_TRUE(capturer.capture_all(0x808080, &mismatch, 500, [&] {
    return desktop_->paint(0x808080);
  })) << mismatch;
  desktop_->stop();
  for (int i = 0; i < 20; ++i) capturer.capture();
  capturer.picture.assign(capturer.picture.size(), 0x5A);
  qc::record_last_error(QC_ERROR_NO_DECODER);
  EXPECT_FALSE(capturer.capture());
  EXPECT_EQ(qc::last_error(), QC_ERROR_CAPTURE_LOST);
  EXPECT_TRUE(capturer.untouched());
  // Nothing to open now, and no X display to fall back to.
  EXPECT_EQ(DxgiScreenCapOpen(0, 0, nullptr), nullptr);
}

// Debian's wlroots portal refuses to start a screencast on a compositor
// without a GPU: the X display still serves.
TEST_F(WaylandCapture, RefusingPortalFallsBackToTheXDisplay) {
  desktop_.reset();
  start("640x480", true);
  EXPECT_EQ(DxgiScreenCapOpen(0, 0, nullptr), nullptr);  // no DISPLAY

  XvfbServer x("320x240x24");
  ASSERT_TRUE(x.ok());
  setenv("DISPLAY", x.display().c_str(), 1);
  ScreenCapturer capturer;
  unsetenv("DISPLAY");
  ASSERT_NE(capturer.cap, nullptr);
  EXPECT_EQ(capturer.geometry.width, 320);
  EXPECT_EQ(capturer.geometry.height, 240);
}

// A Wayland session whose bus has no portal: X11 where DISPLAY works, else
// nothing. Needs no Wayland desktop.
TEST(WaylandSessionWithoutPortal, FallsBackToTheXDisplayOrFailsCleanly) {
  char bus_dir[] = "/tmp/qc-no-bus-XXXXXX";
  ASSERT_NE(mkdtemp(bus_dir), nullptr);
  const std::string bus = std::string("unix:path=") + bus_dir + "/bus";
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  setenv("WAYLAND_DISPLAY", "wayland-none", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  unsetenv("DISPLAY");
  EXPECT_EQ(DxgiScreenCapOpen(0, 0, nullptr), nullptr);
  {
    XvfbServer x("320x240x24");
    ASSERT_TRUE(x.ok());
    setenv("DISPLAY", x.display().c_str(), 1);
    ScreenCapturer capturer;
    ASSERT_NE(capturer.cap, nullptr);
    EXPECT_EQ(capturer.geometry.width, 320);
    XDesktop desktop(x.display());
    ASSERT_TRUE(desktop.ok());
    desktop.fill(0, 0, 320, 240, 0x00ff00);
    std::string mismatch = "no picture";
    EXPECT_TRUE(capturer.capture_all(0x00ff00, &mismatch)) << mismatch;
  }
  unsetenv("DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  rmdir(bus_dir);
}

}  // namespace
