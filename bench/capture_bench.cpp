// Captures per second of a changing 1920 x 1080 desktop, beside a bare
// MIT-SHM grab of the same rectangle and a memcpy of the same bytes: the
// ratios are the capturer's own overhead (damage wait, staging, block copy).
// Every iteration first changes a small part of the desktop, the same way
// in each benchmark but the memcpy; BM_DesktopChangeOnly measures that alone.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/x11/xcb_library.h"
#include "quelmo_codecs.h"
#include "support/x_desktop.h"
#include "support/xvfb_server.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;

qc::test::XvfbServer& server() {
  static qc::test::XvfbServer instance("1920x1080x24");
  setenv("DISPLAY", instance.display().c_str(), 1);
  return instance;
}

// Draws a 64 x 64 square of a new colour somewhere on the desktop.
struct DesktopChanger {
  qc::test::XDesktop desktop{server().display()};
  uint32_t step = 0;
  void change() {
    ++step;
    desktop.fill(static_cast<int>(step * 64 % (kWidth - 64)),
                 static_cast<int>(step * 32 % (kHeight - 64)), 64, 64, step * 0x010203);
  }
};

void BM_DesktopChangeOnly(benchmark::State& state) {
  DesktopChanger changer;
  if (!changer.desktop.ok()) return state.SkipWithError("no X server");
  for (auto _ : state) changer.change();
}
BENCHMARK(BM_DesktopChangeOnly)
    ->Name("ScreenCaptureDesktopChange/xcb_fill/1920x1080")
    ->UseRealTime();

void BM_DxgiScreenCapCapture(benchmark::State& state) {
  DesktopChanger changer;
  CaptureGeometry geometry{};
  QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
  if (!changer.desktop.ok() || !cap) return state.SkipWithError("cannot capture");
  const int32_t bytes = geometry.stride_pixels * 4 * geometry.height;
  std::vector<uint8_t> picture(static_cast<size_t>(bytes));
  int64_t missed = 0;
  for (auto _ : state) {
    changer.change();
    while (!DxgiScreenCapCapture(cap, picture.data(), bytes)) ++missed;
    benchmark::DoNotOptimize(picture.data());
  }
  DxgiScreenCapClose(cap);
  state.counters["timeouts"] = static_cast<double>(missed);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DxgiScreenCapCapture)
    ->Name("ScreenCapture/ours_DxgiScreenCapCapture/1920x1080")
    ->UseRealTime();

// The same grab by hand: one connection, one attached segment, one
// ShmGetImage round trip per frame; with_copy adds the copy to a caller's
// buffer that the capturer also makes.
void bare_shm_grab(benchmark::State& state, bool with_copy) {
  DesktopChanger changer;
  auto xcb = qc::x11::load_xcb_library();
  if (!changer.desktop.ok() || !xcb) return state.SkipWithError("no X server");
  xcb_connection_t* c = xcb->xcb_connect(server().display().c_str(), nullptr);
  const xcb_screen_t* screen = xcb->xcb_setup_roots_iterator(xcb->xcb_get_setup(c)).data;
  const int id = shmget(IPC_PRIVATE, kBytes, IPC_CREAT | 0600);
  auto* bits = static_cast<uint8_t*>(shmat(id, nullptr, 0));
  const xcb_shm_seg_t segment = xcb->xcb_generate_id(c);
  xcb_generic_error_t* error =
      xcb->xcb_request_check(c, xcb->xcb_shm_attach_checked(c, segment, id, 0));
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    free(error);
    return state.SkipWithError("no shared memory");
  }
  std::vector<uint8_t> picture(kBytes);
  for (auto _ : state) {
    changer.change();
    free(xcb->xcb_shm_get_image_reply(
        c,
        xcb->xcb_shm_get_image(c, screen->root, 0, 0, kWidth, kHeight, ~0u,
                               XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        nullptr));
    if (with_copy) std::memcpy(picture.data(), bits, kBytes);
    benchmark::DoNotOptimize(picture.data());
    benchmark::DoNotOptimize(bits);
  }
  xcb->xcb_shm_detach(c, segment);
  xcb->xcb_disconnect(c);
  shmdt(bits);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}

void BM_BareShmGrab(benchmark::State& state) {
  bare_shm_grab(state, false);
}
BENCHMARK(BM_BareShmGrab)->Name("ScreenCapture/xcb_shm_get_image/1920x1080")->UseRealTime();

void BM_BareShmGrabAndCopy(benchmark::State& state) {
  bare_shm_grab(state, true);
}
BENCHMARK(BM_BareShmGrabAndCopy)
    ->Name("ScreenCapture/xcb_shm_get_image_memcpy/1920x1080")
    ->UseRealTime();

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> source(kBytes, 0x5A), destination(kBytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), kBytes);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_Memcpy)->Name("ScreenCapture/memcpy/1920x1080")->UseRealTime();

}  // namespace
