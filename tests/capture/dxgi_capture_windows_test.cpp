// The DXGI backend of the capture on the real platform, with every object it
// hands out counted until released. Under wine, where these tests run in CI,
// listing, devices and staging textures work but output duplication is not
// implemented: opening must then fail at the duplication and give back
// everything it made. On Windows proper the capture opens.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <vector>

#include "capture/output_list.h"
#include "capture/screen_capture.h"
#include "platform/windows/dxgi_desktop_duplication.h"

namespace {

using qc::platform::DesktopDuplicationBackend;
using qc::platform::DuplicationStatus;

bool under_wine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The real backend behind a table that counts live objects of each kind and
// the duplication attempts.
enum Kind {
  factory,
  adapter,
  output,
  device,
  duplication,
  frame,
  resource,
  texture,
  staging,
  surface,
  mapping,
  kKinds
};
std::array<int, kKinds> g_live{};
int g_duplicate_calls = 0;
const DesktopDuplicationBackend& real() {
  return qc::windows::desktop_duplication();
}

int live_total() {
  int total = 0;
  for (int n : g_live) total += n;
  return total;
}

DuplicationStatus counted(DuplicationStatus status, Kind kind) {
  if (status == DuplicationStatus::ok) ++g_live[kind];
  return status;
}

DesktopDuplicationBackend counting_backend() {
  DesktopDuplicationBackend b = real();
  b.create_factory = [](void* c, auto** f) {
    return counted(real().create_factory(c, f), factory);
  };
  b.release_factory = [](auto* f) { --g_live[factory], real().release_factory(f); };
  b.enum_adapter = [](auto* f, int32_t i, auto** a) {
    return counted(real().enum_adapter(f, i, a), adapter);
  };
  b.release_adapter = [](auto* a) { --g_live[adapter], real().release_adapter(a); };
  b.enum_output = [](auto* a, int32_t i, auto** o) {
    return counted(real().enum_output(a, i, o), output);
  };
  b.release_output = [](auto* o) { --g_live[output], real().release_output(o); };
  b.create_device = [](auto* a, auto** d) { return counted(real().create_device(a, d), device); };
  b.release_device = [](auto* d) { --g_live[device], real().release_device(d); };
  b.duplicate_output = [](auto* o, auto* d, auto** u) {
    ++g_duplicate_calls;
    return counted(real().duplicate_output(o, d, u), duplication);
  };
  b.release_duplication = [](auto* u) { --g_live[duplication], real().release_duplication(u); };
  b.acquire_next_frame = [](auto* u, int32_t t, auto** r) {
    const DuplicationStatus status = real().acquire_next_frame(u, t, r);
    if (status == DuplicationStatus::ok) ++g_live[frame], ++g_live[resource];
    return status;
  };
  b.release_frame = [](auto* u) { --g_live[frame], real().release_frame(u); };
  b.release_desktop_resource = [](auto* r) {
    --g_live[resource], real().release_desktop_resource(r);
  };
  b.query_desktop_texture = [](auto* r, auto** t, auto* s) {
    return counted(real().query_desktop_texture(r, t, s), texture);
  };
  b.release_desktop_texture = [](auto* t) { --g_live[texture], real().release_desktop_texture(t); };
  b.create_staging_texture = [](auto* d, auto s, auto** t) {
    return counted(real().create_staging_texture(d, s, t), staging);
  };
  b.release_staging_texture = [](auto* t) { --g_live[staging], real().release_staging_texture(t); };
  b.query_staging_surface = [](auto* t, auto** s) {
    return counted(real().query_staging_surface(t, s), surface);
  };
  b.release_staging_surface = [](auto* s) { --g_live[surface], real().release_staging_surface(s); };
  b.map_staging_surface = [](auto* s, auto* i) {
    return counted(real().map_staging_surface(s, i), mapping);
  };
  b.unmap_staging_surface = [](auto* s) { --g_live[mapping], real().unmap_staging_surface(s); };
  return b;
}

class DxgiCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_live = {};
    g_duplicate_calls = 0;
  }
  const DesktopDuplicationBackend backend_ = counting_backend();
};

TEST_F(DxgiCapture, ListsOutputsWithTheirDesktopSize) {
  qc::capture::OutputList list;
  const int32_t count = qc::capture::list_outputs(backend_, list);
  ASSERT_GE(count, 1);
  for (const auto& entry : list.entries) {
    EXPECT_GT(entry.width, 0);
    EXPECT_GT(entry.height, 0);
  }
  if (under_wine()) {
    // wine's one output is the X screen of the private server.
    EXPECT_EQ(list.entries[0].width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(list.entries[0].height, GetSystemMetrics(SM_CYSCREEN));
  }
  // Only the factory went while listing; the list holds its adapters and outputs.
  EXPECT_EQ(g_live[factory], 0);
  EXPECT_EQ(g_live[output], count);
  qc::capture::release_output_list(list);
  EXPECT_EQ(live_total(), 0);
}

TEST_F(DxgiCapture, StagingTextureOfTheDeviceMapsForReading) {
  qc::platform::DuplicationFactory* f = nullptr;
  ASSERT_EQ(backend_.create_factory(backend_.context, &f), DuplicationStatus::ok);
  qc::platform::DuplicationAdapter* a = nullptr;
  ASSERT_EQ(backend_.enum_adapter(f, 0, &a), DuplicationStatus::ok);
  qc::platform::DuplicationDevice* d = nullptr;
  ASSERT_EQ(backend_.create_device(a, &d), DuplicationStatus::ok);
  EXPECT_EQ(backend_.query_device_adapter(d), DuplicationStatus::ok);

  qc::platform::StagingTexture* t = nullptr;
  ASSERT_EQ(backend_.create_staging_texture(d, {70, 30}, &t), DuplicationStatus::ok);
  qc::platform::StagingSurface* s = nullptr;
  ASSERT_EQ(backend_.query_staging_surface(t, &s), DuplicationStatus::ok);
  qc::platform::MappedImage image;
  ASSERT_EQ(backend_.map_staging_surface(s, &image), DuplicationStatus::ok);
  EXPECT_NE(image.bits, nullptr);
  EXPECT_GE(image.row_pitch, 70 * 4);
  backend_.unmap_staging_surface(s);

  backend_.release_staging_surface(s);
  backend_.release_staging_texture(t);
  backend_.release_device(d);
  backend_.release_adapter(a);
  backend_.release_factory(f);
  EXPECT_EQ(live_total(), 0);
  // An index past the last adapter is the end of the list.
  ASSERT_EQ(backend_.create_factory(backend_.context, &f), DuplicationStatus::ok);
  EXPECT_EQ(backend_.enum_adapter(f, 64, &a), DuplicationStatus::not_found);
  backend_.release_factory(f);
}

TEST_F(DxgiCapture, OpeningCapturesOrFailsAtTheDuplicationReleasingEverything) {
  std::array<int32_t, 4> geometry = {-7, -7, -7, -7};
  qc::capture::ScreenCapture* cap = qc::capture::open_screen_cap(backend_, 0, 0, geometry.data());
  // The device was made and asked for its adapter before the duplication.
  EXPECT_EQ(g_duplicate_calls, 1);
  if (under_wine()) {
    EXPECT_EQ(cap, nullptr);
    EXPECT_EQ(geometry, (std::array<int32_t, 4>{-7, -7, -7, -7}));
  } else {
    ASSERT_NE(cap, nullptr);
    EXPECT_GT(geometry[0], 0);
    EXPECT_GE(geometry[2], geometry[0]);
    EXPECT_EQ(geometry[3], geometry[1]);
    std::vector<uint8_t> picture(size_t(geometry[2]) * 4 * size_t(geometry[1]));
    qc::capture::capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size()));
    qc::capture::close_screen_cap(cap);
  }
  EXPECT_EQ(live_total(), 0);
}

}  // namespace
