// The Windows desktop duplication: its walk of the DXGI steps, each made to
// fail by scripted steps, and the real platform with every object it hands
// out counted until released. Under wine, where these tests run in CI,
// listing, devices and staging textures work but output duplication is not
// implemented: opening must then fail at the duplication and give back
// everything it made. On Windows proper the capture opens.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "capture/screen_capture.h"
#include "frame/last_error.h"
#include "platform/windows/dxgi_desktop_duplication.h"
#include "quelmo_codecs.h"
#include "support/fake_dxgi_steps.h"

namespace {

using qc::capture::capture_screen;
using qc::capture::close_screen_cap;
using qc::capture::open_screen_cap;
using qc::capture::ScreenCapture;
using qc::test::FakeDxgi;
using qc::test::FakeDxgiKind;
using qc::test::FakeDxgiStep;
using qc::windows::DxgiSteps;
using qc::windows::StepStatus;

bool under_wine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The real steps behind a table that counts live objects of each kind and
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
const DxgiSteps& real() {
  return qc::windows::dxgi_com_steps();
}

int live_total() {
  int total = 0;
  for (int n : g_live) total += n;
  return total;
}

StepStatus counted(StepStatus status, Kind kind) {
  if (status == StepStatus::ok) ++g_live[kind];
  return status;
}

DxgiSteps counting_steps() {
  DxgiSteps b = real();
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
    const StepStatus status = real().acquire_next_frame(u, t, r);
    if (status == StepStatus::ok) ++g_live[frame], ++g_live[resource];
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
  const DxgiSteps steps_ = counting_steps();
  const qc::platform::DesktopDuplicationBackend backend_ =
      qc::windows::desktop_duplication_over(steps_);
};

TEST_F(DxgiCapture, ListsOutputsWithTheirDesktopSize) {
  qc::platform::OutputListing* listing = nullptr;
  std::vector<qc::platform::DesktopRect> outputs;
  ASSERT_EQ(backend_.list_outputs(backend_.context, &listing, &outputs),
            qc::platform::DuplicationStatus::ok);
  ASSERT_GE(outputs.size(), 1u);
  for (const auto& rect : outputs) {
    EXPECT_GT(rect.right - rect.left, 0);
    EXPECT_GT(rect.bottom - rect.top, 0);
  }
  if (under_wine()) {
    // wine's one output is the X screen of the private server.
    EXPECT_EQ(outputs[0].right - outputs[0].left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(outputs[0].bottom - outputs[0].top, GetSystemMetrics(SM_CYSCREEN));
  }
  // Only the factory went while listing; the listing holds its adapters and outputs.
  EXPECT_EQ(g_live[factory], 0);
  EXPECT_EQ(g_live[output], static_cast<int>(outputs.size()));
  backend_.release_outputs(listing);
  EXPECT_EQ(live_total(), 0);
}

TEST_F(DxgiCapture, StagingTextureOfTheDeviceMapsForReading) {
  qc::windows::DuplicationFactory* f = nullptr;
  ASSERT_EQ(steps_.create_factory(steps_.context, &f), StepStatus::ok);
  qc::windows::DuplicationAdapter* a = nullptr;
  ASSERT_EQ(steps_.enum_adapter(f, 0, &a), StepStatus::ok);
  qc::windows::DuplicationDevice* d = nullptr;
  ASSERT_EQ(steps_.create_device(a, &d), StepStatus::ok);
  EXPECT_EQ(steps_.query_device_adapter(d), StepStatus::ok);

  qc::windows::StagingTexture* t = nullptr;
  ASSERT_EQ(steps_.create_staging_texture(d, {70, 30}, &t), StepStatus::ok);
  qc::windows::StagingSurface* s = nullptr;
  ASSERT_EQ(steps_.query_staging_surface(t, &s), StepStatus::ok);
  qc::windows::StagingMap image;
  ASSERT_EQ(steps_.map_staging_surface(s, &image), StepStatus::ok);
  EXPECT_NE(image.bits, nullptr);
  EXPECT_GE(image.row_pitch, 70 * 4);
  steps_.unmap_staging_surface(s);

  steps_.release_staging_surface(s);
  steps_.release_staging_texture(t);
  steps_.release_device(d);
  steps_.release_adapter(a);
  steps_.release_factory(f);
  EXPECT_EQ(live_total(), 0);
  // An index past the last adapter is the end of the list.
  ASSERT_EQ(steps_.create_factory(steps_.context, &f), StepStatus::ok);
  EXPECT_EQ(steps_.enum_adapter(f, 64, &a), StepStatus::not_found);
  steps_.release_factory(f);
}

TEST_F(DxgiCapture, OpeningCapturesOrFailsAtTheDuplicationReleasingEverything) {
  std::array<int32_t, 4> geometry = {-7, -7, -7, -7};
  ScreenCapture* cap = open_screen_cap(backend_, 0, geometry.data());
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
    // The first capture gives the desktop as it is.
    EXPECT_TRUE(capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size())));
    close_screen_cap(cap);
  }
  EXPECT_EQ(live_total(), 0);
}

// ---- The walk of the DXGI steps, on scripted steps ----------------------------

using Geometry = std::array<int32_t, 4>;
constexpr Geometry kUntouched = {-7, -7, -7, -7};

// Nothing left alive and nothing called out of order.
void expect_clean(const FakeDxgi& dxgi) {
  EXPECT_EQ(dxgi.live_total(), 0);
  EXPECT_EQ(dxgi.misuse(), 0);
  EXPECT_FALSE(dxgi.frame_held());
  EXPECT_FALSE(dxgi.mapped());
}

class DxgiWalk : public ::testing::Test {
 protected:
  ScreenCapture* open(int index, Geometry* geometry = nullptr) {
    backend_ = qc::windows::desktop_duplication_over(dxgi_.steps());
    return open_screen_cap(backend_, index, geometry ? geometry->data() : nullptr);
  }
  int listing_objects() const {
    return dxgi_.live(FakeDxgiKind::factory) + dxgi_.live(FakeDxgiKind::adapter) +
           dxgi_.live(FakeDxgiKind::output);
  }

  FakeDxgi dxgi_;
  qc::platform::DesktopDuplicationBackend backend_{};
};

TEST_F(DxgiWalk, AdapterOrderThenOutputOrder) {
  dxgi_.row_padding = 12;
  // The second adapter has no outputs and adds none.
  dxgi_.adapters = {{{0, 0, 64, 32}, {64, 0, 112, 40}}, {}, {{-20, -10, 0, 0}}};
  struct Case {
    int index, width, height;
  };
  for (const Case c : {Case{0, 64, 32}, Case{1, 48, 40}, Case{2, 20, 10}}) {
    SCOPED_TRACE(c.index);
    Geometry geometry = kUntouched;
    ScreenCapture* cap = open(c.index, &geometry);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(geometry, (Geometry{c.width, c.height, c.width + 3, c.height}));
    // The listing's adapters and outputs are not kept while the capturer lives.
    EXPECT_EQ(listing_objects(), 0);
    close_screen_cap(cap);
    expect_clean(dxgi_);
  }
  EXPECT_EQ(open(3), nullptr);
  expect_clean(dxgi_);
  for (const auto& adapters : {std::vector<std::vector<qc::platform::DesktopRect>>{},
                               std::vector<std::vector<qc::platform::DesktopRect>>{{}, {}}}) {
    dxgi_.adapters = adapters;
    EXPECT_EQ(open(0), nullptr);
    expect_clean(dxgi_);
  }
}

// Two adapters, {A, B} and {C}, open at C: every listing and opening step has
// something made before it that must be released when it fails.
TEST(DxgiWalkFailures, EachFailingStepReleasesWhatWasMade) {
  struct Case {
    FakeDxgiStep step;
    int call;
  };
  const Case cases[] = {
      {FakeDxgiStep::create_factory, 0},
      {FakeDxgiStep::enum_adapter, 0},
      {FakeDxgiStep::enum_adapter, 1},  // after the first adapter's outputs
      {FakeDxgiStep::read_adapter_description, 0},
      {FakeDxgiStep::read_adapter_description, 1},
      {FakeDxgiStep::enum_output, 0},
      {FakeDxgiStep::enum_output, 1},  // after A
      {FakeDxgiStep::enum_output, 3},  // C, the second adapter's first
      {FakeDxgiStep::read_output_desktop_rect, 1},
      {FakeDxgiStep::read_output_desktop_rect, 2},
      {FakeDxgiStep::query_device_adapter, 0},
      {FakeDxgiStep::duplicate_output, 0},
      // Opening's own frame: a capturer that could never deliver is refused.
      {FakeDxgiStep::acquire_next_frame, 0},
      {FakeDxgiStep::query_desktop_texture, 0},
      {FakeDxgiStep::create_staging_texture, 0},
      {FakeDxgiStep::query_staging_surface, 0},
      {FakeDxgiStep::map_staging_surface, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(qc::test::fake_dxgi_step_name(c.step)) + " call " +
                 std::to_string(c.call));
    FakeDxgi dxgi;
    dxgi.adapters = {{{0, 0, 16, 8}, {16, 0, 32, 8}}, {{0, 8, 8, 16}}};
    dxgi.fail(c.step, c.call);
    const auto backend = qc::windows::desktop_duplication_over(dxgi.steps());
    Geometry geometry = kUntouched;
    EXPECT_EQ(open_screen_cap(backend, 2, geometry.data()), nullptr);
    EXPECT_EQ(geometry, kUntouched);
    EXPECT_GT(dxgi.calls(c.step), c.call);
    expect_clean(dxgi);
  }
}

TEST_F(DxgiWalk, DeviceCreationIsTriedThreeTimes) {
  for (const int failures : {1, 2}) {
    FakeDxgi dxgi;
    for (int call = 0; call < failures; ++call) dxgi.fail(FakeDxgiStep::create_device, call);
    const auto backend = qc::windows::desktop_duplication_over(dxgi.steps());
    ScreenCapture* cap = open_screen_cap(backend, 0, nullptr);
    EXPECT_NE(cap, nullptr);
    EXPECT_EQ(dxgi.calls(FakeDxgiStep::create_device), failures + 1);
    EXPECT_EQ(dxgi.live(FakeDxgiKind::device), 1);
    close_screen_cap(cap);
    expect_clean(dxgi);
  }
  dxgi_.fail_from(FakeDxgiStep::create_device, 0);
  EXPECT_EQ(open(0), nullptr);
  EXPECT_EQ(dxgi_.calls(FakeDxgiStep::create_device), 3);
  EXPECT_EQ(dxgi_.calls(FakeDxgiStep::duplicate_output), 0);
  expect_clean(dxgi_);
}

// Opening's frame makes the staging texture and is unmapped at once; the
// first capture on a still desktop maps it again; the staging texture and its
// surface are made once.
TEST_F(DxgiWalk, StillDesktopFirstCaptureMapsOpeningsFrameAgain) {
  dxgi_.row_padding = 8;
  Geometry geometry = kUntouched;
  ScreenCapture* cap = open(0, &geometry);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(geometry, (Geometry{64, 32, 66, 32}));
  EXPECT_FALSE(dxgi_.mapped());
  EXPECT_FALSE(dxgi_.frame_held());
  constexpr int32_t kPicture = (64 * 4 + 8) * 32;
  std::vector<uint8_t> picture(kPicture, 0x5A);
  ASSERT_TRUE(capture_screen(cap, picture.data(), kPicture));
  EXPECT_EQ(picture, dxgi_.last_mapped_picture());
  EXPECT_EQ(picture[2], 1);  // R: the first desktop image
  EXPECT_EQ(dxgi_.calls(FakeDxgiStep::map_staging_surface), 2);
  picture.assign(kPicture, 0x5A);
  EXPECT_FALSE(capture_screen(cap, picture.data(), kPicture));
  EXPECT_EQ(picture, std::vector<uint8_t>(kPicture, 0x5A));
  dxgi_.changed = true;
  ASSERT_TRUE(capture_screen(cap, picture.data(), kPicture));
  EXPECT_EQ(picture[2], 2);
  EXPECT_EQ(dxgi_.calls(FakeDxgiStep::create_staging_texture), 1);
  EXPECT_EQ(dxgi_.calls(FakeDxgiStep::query_staging_surface), 1);
  close_screen_cap(cap);
  expect_clean(dxgi_);
}

TEST_F(DxgiWalk, OpeningThatTimesOutHasNoStrideYet) {
  dxgi_.first_frame_new = false;
  Geometry geometry = kUntouched;
  ScreenCapture* cap = open(0, &geometry);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(geometry, (Geometry{64, 32, 0, 32}));
  EXPECT_EQ(dxgi_.calls(FakeDxgiStep::create_staging_texture), 0);
  std::vector<uint8_t> picture(64 * 4 * 32, 0x5A);
  EXPECT_FALSE(capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size())));
  dxgi_.changed = true;
  EXPECT_TRUE(capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size())));
  EXPECT_EQ(picture, dxgi_.last_mapped_picture());
  close_screen_cap(cap);
  expect_clean(dxgi_);
}

// A failing frame step, or access lost, loses the capturer for good, with
// the frame given back and the error code at every false.
TEST(DxgiWalkFailures, FailingFrameStepLosesTheCapturer) {
  // The staging texture and surface exist already: a frame's steps are these.
  const FakeDxgiStep steps[] = {FakeDxgiStep::acquire_next_frame,
                                FakeDxgiStep::query_desktop_texture,
                                FakeDxgiStep::map_staging_surface};
  for (const bool access_lost : {false, true}) {
    for (const FakeDxgiStep step : steps) {
      SCOPED_TRACE(std::string(qc::test::fake_dxgi_step_name(step)) +
                   (access_lost ? " access lost" : ""));
      FakeDxgi dxgi;
      const auto backend = qc::windows::desktop_duplication_over(dxgi.steps());
      ScreenCapture* cap = open_screen_cap(backend, 0, nullptr);
      ASSERT_NE(cap, nullptr);
      std::vector<uint8_t> buffer(64 * 4 * 32, 0x5A);
      const auto size = static_cast<int32_t>(buffer.size());
      ASSERT_TRUE(capture_screen(cap, buffer.data(), size));
      buffer.assign(buffer.size(), 0x5A);
      if (access_lost) {
        dxgi.access_lost = true;
      } else {
        dxgi.fail(step, dxgi.calls(step));
      }
      dxgi.changed = true;
      for (int i = 0; i < 2; ++i) {
        qc::record_last_error(QC_ERROR_NO_DECODER);
        EXPECT_FALSE(capture_screen(cap, buffer.data(), size));
        EXPECT_EQ(qc::last_error(), QC_ERROR_CAPTURE_LOST);
        EXPECT_FALSE(dxgi.frame_held());
        EXPECT_FALSE(dxgi.mapped());
      }
      EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0x5A));
      close_screen_cap(cap);
      expect_clean(dxgi);
      if (access_lost) break;
    }
  }
}

}  // namespace
