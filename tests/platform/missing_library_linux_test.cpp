// A system library that cannot be loaded is named. Each case runs again in
// a child of its own, in user and mount namespaces, where an empty file is
// mounted over the library's file, as on a machine without it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime_library.h"
#include "quelmo_codecs.h"
#include "support/child_process.h"
#include "support/xvfb_server.h"

// PipeWire's headers are the library's own build's; its loader's name is
// enough here.
namespace qc::wayland {
struct PipewireLibrary;
const PipewireLibrary* pipewire_library();
}  // namespace qc::wayland

namespace qc::test {
namespace {

constexpr int kNoNamespace = 77;
constexpr const char* kMaskedVariable = "QC_MASKED_LIBRARY";

enum class Session {
  x11,                // DISPLAY names a live server
  wayland_over_x,     // a Wayland session, with the X server the X11 capture stands in with
  wayland_without_x,  // a Wayland session and no X server
};

struct Missing {
  const char* name;
  const char* soname;
  Session session;
};

void PrintTo(const Missing& missing, std::ostream* out) {
  *out << missing.name;
}

const Missing kMissing[] = {
    {"Xcb", "libxcb.so.1", Session::x11},
    {"XcbShm", "libxcb-shm.so.0", Session::x11},
    {"XcbDamage", "libxcb-damage.so.0", Session::x11},
    {"XcbRandr", "libxcb-randr.so.0", Session::x11},
    {"XcbXfixes", "libxcb-xfixes.so.0", Session::x11},
    {"Xau", "libXau.so.6", Session::x11},
    {"DbusBesideX", "libdbus-1.so.3", Session::wayland_over_x},
    {"DbusWithoutX", "libdbus-1.so.3", Session::wayland_without_x},
    {"Pipewire", "libpipewire-0.3.so.0", Session::wayland_over_x},
};

// The file the system loader would open for soname, or "".
std::string library_file(const char* soname) {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                             "/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib", "/lib"}) {
    char resolved[PATH_MAX];
    const std::string path = std::string(folder) + "/" + soname;
    if (realpath(path.c_str(), resolved)) return resolved;
  }
  return {};
}

// Whether this process has the file mapped already (a dependency of the
// system's FFmpeg, say): then no mask can keep it out.
bool mapped_here(const std::string& file) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= file.size() &&
        line.compare(line.size() - file.size(), file.size(), file) == 0) {
      return true;
    }
  }
  return false;
}

struct Logged {
  int level;
  std::string text;
};

std::mutex g_logged_lock;
std::vector<Logged> g_logged;

void collect(int32_t level, const char* message, void*) {
  const std::lock_guard<std::mutex> hold(g_logged_lock);
  g_logged.push_back({level, message});
}

// Lines at `level` that name soname.
int lines_naming(const char* soname, int level) {
  const std::lock_guard<std::mutex> hold(g_logged_lock);
  int count = 0;
  for (const Logged& line : g_logged) {
    if (line.level == level && line.text.find(soname) != std::string::npos) ++count;
  }
  return count;
}

std::string logged_text() {
  const std::lock_guard<std::mutex> hold(g_logged_lock);
  std::string text;
  for (const Logged& line : g_logged) text += std::to_string(line.level) + ": " + line.text;
  return text;
}

void clear_logged() {
  const std::lock_guard<std::mutex> hold(g_logged_lock);
  g_logged.clear();
}

// In the child's own mount namespace: the library's file reads as empty.
bool mask(const char* file) {
  return mount("/dev/null", file, nullptr, MS_BIND, nullptr) == 0;
}

// What the child checks, with the library masked.
void check_masked(const Missing& missing) {
  QcSetLogHandler(collect, QC_LOG_WARNING, nullptr);
  ASSERT_EQ(GetLastErrorCode(), 0);
  if (std::strcmp(missing.soname, "libpipewire-0.3.so.0") == 0) {
    // Reached only once the portal has answered: its loader alone.
    EXPECT_EQ(wayland::pipewire_library(), nullptr);
    EXPECT_EQ(lines_naming(missing.soname, QC_LOG_WARNING), 1) << logged_text();
    EXPECT_EQ(platform::last_library_failure().library, missing.soname);
    EXPECT_EQ(GetLastErrorCode(), 0);
    QcSetLogHandler(nullptr, QC_LOG_QUIET, nullptr);
    return;
  }
  CaptureGeometry geometry{};
  QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
  if (missing.session == Session::wayland_over_x) {
    // The X11 capture stands in: a warning, and no error.
    EXPECT_NE(cap, nullptr);
    EXPECT_EQ(lines_naming(missing.soname, QC_LOG_WARNING), 1) << logged_text();
    EXPECT_EQ(GetLastErrorCode(), 0);
  } else {
    EXPECT_EQ(cap, nullptr);
    const int level = missing.session == Session::x11 ? QC_LOG_ERROR : QC_LOG_WARNING;
    EXPECT_EQ(lines_naming(missing.soname, level), 1) << logged_text();
    EXPECT_EQ(GetLastErrorCode(), QC_ERROR_LIBRARY_MISSING);
  }
  DxgiScreenCapClose(cap);
  if (missing.session == Session::x11) {
    clear_logged();
    ::testing::internal::CaptureStdout();
    QcVideoDecoder* decoder = VideoDecoderOpen2(
        reinterpret_cast<QcWindowHandle>(uintptr_t{0x200001}), 0, 0, 1, 320, 180, 0, 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(decoder, nullptr);
    EXPECT_GE(lines_naming(missing.soname, QC_LOG_ERROR), 1) << logged_text();
    VideoDecoderClose(decoder);
  }
  QcSetLogHandler(nullptr, QC_LOG_QUIET, nullptr);
}

class MissingLibrary : public ::testing::TestWithParam<Missing> {};

TEST_P(MissingLibrary, IsNamedInTheLog) {
  const Missing& missing = GetParam();
  const std::string file = library_file(missing.soname);
  if (const char* masked = std::getenv(kMaskedVariable)) {
    if (!mask(masked)) std::exit(kNoNamespace);
    check_masked(missing);
    return;
  }
  if (file.empty()) GTEST_SKIP() << missing.soname << " is not installed here";
  if (mapped_here(file)) GTEST_SKIP() << missing.soname << " is linked into this test program";
  XvfbServer server("320x240x24");
  ASSERT_TRUE(server.ok());
  std::vector<std::string> env = {std::string(kMaskedVariable) + "=" + file};
  switch (missing.session) {
    case Session::x11:
      env.push_back("DISPLAY=" + server.display());
      break;
    case Session::wayland_over_x:
    case Session::wayland_without_x:
      env.push_back(missing.session == Session::wayland_over_x ? "DISPLAY=" + server.display()
                                                               : "DISPLAY=");
      env.emplace_back("WAYLAND_DISPLAY=qc-no-such-wayland-display");
      env.emplace_back("XDG_SESSION_TYPE=wayland");
      break;
  }
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const int status =
      run_program({"unshare", "-rm", self,
                   std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                  env);
  if (status == kNoNamespace || status == -1) GTEST_SKIP() << "no user namespaces here";
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, MissingLibrary, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qc::test
