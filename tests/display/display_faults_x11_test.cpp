// Displays that misbehave, on private servers: a socket that takes the
// connection and never answers, a server frozen (SIGSTOP) or killed in the
// middle of a call, and RandR changes while a capturer opens. Every call
// must come back within a bound well under the freeze and fail; the host
// goes on, and closing what it holds neither hangs nor crashes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "quelmo_codecs.h"
#include "support/video_streams.h"
#include "support/x_desktop.h"
#include "support/x_display_variable.h"
#include "support/x_silent_display.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"

namespace qc::test {
namespace {

using Clock = std::chrono::steady_clock;

// A call that blocked for as long as the server was frozen took the whole
// freeze; one that is bounded comes back long before. Generous for a loaded
// machine.
constexpr auto kFreeze = std::chrono::seconds(3);
constexpr double kBoundSeconds = 2.0;

double seconds_of(const std::function<void()>& call) {
  const Clock::time_point start = Clock::now();
  call();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Kept in the test report (--gtest_output) beside the bound it is held to.
void record_wait(const std::string& name, double seconds) {
  ::testing::Test::RecordProperty(name + "_ms", std::to_string(int(seconds * 1000)));
}

// Stops the server now and lets it go on after the freeze, or kills it after
// `kill_after` (a server that dies in the middle of a call).
class Freeze {
 public:
  Freeze(pid_t pid, bool kill_it = false, std::chrono::milliseconds kill_after = {}) : pid_(pid) {
    kill(pid_, SIGSTOP);
    thread_ = std::thread([this, kill_it, kill_after] {
      const auto until = Clock::now() + (kill_it ? kill_after : kFreeze);
      while (!done_ && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      kill(pid_, kill_it ? SIGKILL : SIGCONT);
    });
  }
  ~Freeze() {
    done_ = true;
    thread_.join();
    kill(pid_, SIGCONT);
  }
  Freeze(const Freeze&) = delete;
  Freeze& operator=(const Freeze&) = delete;

 private:
  pid_t pid_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

QcWindowHandle handle_of(uint64_t window) {
  return reinterpret_cast<QcWindowHandle>(window);
}

// A capturer and a window decoder opened on the display DISPLAY names: both
// refused, each within the bound.
void expect_openings_refused_within_the_bound() {
  QcDxgiScreenCap* cap = reinterpret_cast<QcDxgiScreenCap*>(1);
  const double capture_open = seconds_of([&] { cap = DxgiScreenCapOpen(0, 0, nullptr); });
  EXPECT_EQ(cap, nullptr);
  EXPECT_LT(capture_open, kBoundSeconds) << "DxgiScreenCapOpen waited " << capture_open << " s";
  record_wait("DxgiScreenCapOpen", capture_open);

  QcVideoDecoder* decoder = reinterpret_cast<QcVideoDecoder*>(1);
  ::testing::internal::CaptureStdout();
  const double decoder_open = seconds_of(
      [&] { decoder = VideoDecoderOpen2(handle_of(0x200001), 0, 0, 1, 320, 180, 0, 0); });
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(decoder, nullptr);
  EXPECT_LT(decoder_open, kBoundSeconds) << "VideoDecoderOpen2 waited " << decoder_open << " s";
  record_wait("VideoDecoderOpen2", decoder_open);
}

// ---- A display that never answers --------------------------------------------------

TEST(SilentDisplay, OpeningsFailWithinTheBound) {
  SilentXDisplay silent;
  ASSERT_TRUE(silent.ok());
  DisplayVariable display(silent.display());
  expect_openings_refused_within_the_bound();
}

// ---- A name server that never answers ----------------------------------------------

constexpr int kNoNamespace = 77;

// In the namespaces the test runs itself in (user, mount, network): the
// loopback up, and a resolver configuration naming a server on it.
bool enter_silent_name_server(const char* resolver_configuration) {
  const int control = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  const bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &loopback) == 0 &&
                  (loopback.ifr_flags |= IFF_UP, ioctl(control, SIOCSIFFLAGS, &loopback) == 0);
  if (control >= 0) close(control);
  return up && mount(resolver_configuration, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

// A host name in DISPLAY is looked up; a name server that takes the query
// and never answers holds a plain lookup for its time-outs (10 s here).
TEST(SilentNameServer, OpeningsByHostNameFailWithinTheBound) {
  const char* configuration = std::getenv("QC_SILENT_NAME_SERVER");
  if (!configuration) {
    // Runs this test again in namespaces of its own, where /etc/resolv.conf
    // can be another file.
    char path[] = "/tmp/qc-resolv-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const int status =
        run_program({"unshare", "-rmn", self,
                     "--gtest_filter=SilentNameServer.OpeningsByHostNameFailWithinTheBound"},
                    {std::string("QC_SILENT_NAME_SERVER=") + path});
    std::remove(path);
    if (status == kNoNamespace || status == -1) GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(status, 0);
    return;
  }
  if (!enter_silent_name_server(configuration)) std::exit(kNoNamespace);
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  DisplayVariable display("qc-silent-name-server.example:0");
  expect_openings_refused_within_the_bound();
  close(server);
}

// ---- Capture on a frozen or dying server ---------------------------------------------

struct ServerFault {
  const char* name;
  bool kill_it;
  std::vector<std::string> server_args;
};
void PrintTo(const ServerFault& fault, std::ostream* out) {
  *out << fault.name;
}

const ServerFault kServerFaults[] = {
    {"Frozen", false, {}},
    {"FrozenWithoutSharedMemory", false, {"-extension", "MIT-SHM"}},
    {"KilledMidCall", true, {}},
};

class CaptureFault : public ::testing::TestWithParam<ServerFault> {};

TEST_P(CaptureFault, CaptureFailsWithinTheBoundAndStaysLost) {
  const ServerFault& fault = GetParam();
  XvfbServer server("640x480x24", fault.server_args);
  ASSERT_TRUE(server.ok());
  DisplayVariable display(server.display());
  XDesktop desktop(server.display());
  ASSERT_TRUE(desktop.ok());
  CaptureGeometry geometry{};
  QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
  ASSERT_NE(cap, nullptr);
  std::vector<uint8_t> picture(size_t(geometry.stride_pixels) * 4 * geometry.height);
  // A change the capturer has been told of: the next capture grabs.
  desktop.fill(0, 0, 32, 32, 0xff0000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  bool captured = true;
  double waited = 0;
  {
    Freeze freeze(server.pid(), fault.kill_it, std::chrono::milliseconds(300));
    waited = seconds_of(
        [&] { captured = DxgiScreenCapCapture(cap, picture.data(), int32_t(picture.size())); });
    EXPECT_FALSE(captured);
    EXPECT_LT(waited, kBoundSeconds) << "DxgiScreenCapCapture waited " << waited << " s";
    record_wait("DxgiScreenCapCapture", waited);
    // Given up for good: no second wait while the server is still away.
    if (!fault.kill_it) {
      const double again = seconds_of(
          [&] { captured = DxgiScreenCapCapture(cap, picture.data(), int32_t(picture.size())); });
      EXPECT_FALSE(captured);
      EXPECT_LT(again, 0.5);
    }
  }
  if (!fault.kill_it) {
    desktop.fill(0, 0, 32, 32, 0x00ff00);
    EXPECT_FALSE(DxgiScreenCapCapture(cap, picture.data(), int32_t(picture.size())));
  }
  EXPECT_LT(seconds_of([&] { DxgiScreenCapClose(cap); }), kBoundSeconds);
}

INSTANTIATE_TEST_SUITE_P(Servers, CaptureFault, ::testing::ValuesIn(kServerFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The window decoder on a frozen or dying server ------------------------------------

struct WindowCall {
  const char* name;
  bool refresh;   // VideoDecoderRefresh rather than VideoDecode
  bool download;  // VideoDecode with a buffer: the present's wait comes after the download
};

void PrintTo(const WindowCall& call, std::ostream* out) {
  *out << call.name;
}

class WindowFault : public ::testing::TestWithParam<std::tuple<ServerFault, WindowCall>> {
 protected:
  static const std::vector<std::vector<uint8_t>>& packets() {
    static const auto stream = [] {
      qc_test::VideoSettings settings;
      settings.encoder = "libx264";
      settings.width = 320;
      settings.height = 180;
      settings.frames = 8;
      return qc_test::encode_video(settings);
    }();
    return stream;
  }
};

TEST_P(WindowFault, CallsFailWithinTheBoundAndTheDecoderCloses) {
  const ServerFault& fault = std::get<0>(GetParam());
  const WindowCall& call = std::get<1>(GetParam());
  XvfbServer server("640x480x24", fault.server_args);
  ASSERT_TRUE(server.ok());
  DisplayVariable display(server.display());
  // Kept open: the window goes with its connection. Not used while the
  // server is away.
  XWindows windows(server.display());
  ASSERT_TRUE(windows.ok());
  const uint32_t window = windows.create(0, 0, 640, 360);
  ::testing::internal::CaptureStdout();
  QcVideoDecoder* decoder = VideoDecoderOpen2(handle_of(window), 0, 0, 1, 320, 180, 0, 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(decoder, nullptr);
  int32_t length = 0;
  std::vector<uint8_t> picture(size_t{320} * 180 * 3);
  const auto decode = [&](size_t i) {
    return VideoDecode(decoder, packets()[i].data(), int32_t(packets()[i].size()),
                       call.download ? picture.data() : nullptr, &length);
  };
  ASSERT_TRUE(decode(0));
  ASSERT_TRUE(decode(1));

  {
    Freeze freeze(server.pid(), fault.kill_it, std::chrono::milliseconds(300));
    bool decoded = true;
    const double waited = seconds_of([&] {
      if (call.refresh) {
        EXPECT_EQ(VideoDecoderRefresh(decoder), 0);
      } else {
        decoded = decode(2);
      }
    });
    EXPECT_LT(waited, kBoundSeconds) << call.name << " waited " << waited << " s";
    record_wait(call.name, waited);
    if (!call.refresh) {
      EXPECT_FALSE(decoded);
      EXPECT_EQ(length, 0);
    }
    // The display is given up: later calls neither wait nor succeed.
    const double later = seconds_of([&] {
      EXPECT_FALSE(decode(3));
      EXPECT_EQ(VideoDecoderRefresh(decoder), 0);
    });
    EXPECT_LT(later, 0.5);
  }
  EXPECT_FALSE(decode(4));
  EXPECT_LT(seconds_of([&] { VideoDecoderClose(decoder); }), kBoundSeconds);
}

const WindowCall kWindowCalls[] = {{"VideoDecode", false, false},
                                   {"VideoDecodeWithDownload", false, true},
                                   {"VideoDecoderRefresh", true, false}};

INSTANTIATE_TEST_SUITE_P(Servers, WindowFault,
                         ::testing::Combine(::testing::ValuesIn(kServerFaults),
                                            ::testing::ValuesIn(kWindowCalls)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// ---- RandR changes while a capturer opens ------------------------------------------------

class NestedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.ok());
    ASSERT_TRUE(nested_.ok());
  }
  XvfbServer parent_{"1280x1024x24"};
  XephyrServer nested_{parent_, "640x480"};
};

// What a handed-out capturer must do: say its stride and deliver the
// desktop's next change.
void expect_delivers(XDesktop& desktop, uint32_t rgb) {
  CaptureGeometry geometry{};
  QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
  ASSERT_NE(cap, nullptr);
  EXPECT_GE(geometry.stride_pixels, geometry.width);
  ASSERT_GT(geometry.stride_pixels, 0);
  std::vector<uint8_t> picture(size_t(geometry.stride_pixels) * 4 * geometry.height);
  desktop.fill(0, 0, 16, 16, rgb);
  bool captured = false;
  for (int attempt = 0; attempt < 10 && !captured; ++attempt) {
    captured = DxgiScreenCapCapture(cap, picture.data(), int32_t(picture.size()));
  }
  EXPECT_TRUE(captured);
  if (captured) {
    EXPECT_EQ(uint32_t{picture[2]} << 16 | uint32_t{picture[1]} << 8 | picture[0], rgb);
  }
  DxgiScreenCapClose(cap);
}

TEST_F(NestedServer, FirstCapturerDelivers) {
  DisplayVariable display(nested_.display());
  XDesktop desktop(nested_.display());
  ASSERT_TRUE(desktop.ok());
  expect_delivers(desktop, 0xff0000);
  expect_delivers(desktop, 0x0000ff);
}

TEST_F(NestedServer, CapturersOpenedDuringModeChangesDeliverOrAreRefused) {
  DisplayVariable display(nested_.display());
  std::atomic<bool> stop{false};
  std::thread changes([&] {
    const char* sizes[] = {"800x600", "640x480"};
    for (int i = 0; !stop; ++i) nested_.run({"xrandr", "-s", sizes[i % 2]});
  });
  int handed_out = 0;
  for (int i = 0; i < 30; ++i) {
    CaptureGeometry geometry{};
    QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
    if (cap) {
      ++handed_out;
      EXPECT_GE(geometry.stride_pixels, geometry.width) << "opening " << i;
      EXPECT_GT(geometry.stride_pixels, 0) << "opening " << i;
    }
    DxgiScreenCapClose(cap);
  }
  stop = true;
  changes.join();
  EXPECT_GT(handed_out, 0);
  XDesktop desktop(nested_.display());
  ASSERT_TRUE(desktop.ok());
  expect_delivers(desktop, 0x00ff00);
}

}  // namespace
}  // namespace qc::test
