// The capturer's logic over a scripted desktop duplication: the output list,
// every failing step and what it leaves behind, the frame protocol and the
// byte count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "capture/screen_capture.h"
#include "support/fake_desktop_duplication.h"

namespace {

using qc::capture::capture_screen;
using qc::capture::CaptureState;
using qc::capture::close_screen_cap;
using qc::capture::open_screen_cap;
using qc::capture::ScreenCapture;
using qc::test::FakeDesktop;
using qc::test::FakeKind;
using qc::test::FakeStep;

using Geometry = std::array<int32_t, 4>;
constexpr Geometry kUntouched = {-7, -7, -7, -7};

// Nothing left alive and nothing called out of order.
void expect_clean(const FakeDesktop& desktop) {
  EXPECT_EQ(desktop.live_total(), 0);
  EXPECT_EQ(desktop.misuse(), 0);
  EXPECT_FALSE(desktop.frame_held());
  EXPECT_FALSE(desktop.mapped());
}

int listing_objects(const FakeDesktop& desktop) {
  return desktop.live(FakeKind::factory) + desktop.live(FakeKind::adapter) +
         desktop.live(FakeKind::output);
}

TEST(ScreenCapOutputs, AdapterOrderThenOutputOrder) {
  FakeDesktop desktop;
  desktop.row_padding = 12;
  // The second adapter has no outputs and adds none.
  desktop.adapters = {{{0, 0, 64, 32}, {64, 0, 112, 40}}, {}, {{-20, -10, 0, 0}}};
  struct Case {
    int index, width, height;
  };
  for (const Case c : {Case{0, 64, 32}, Case{1, 48, 40}, Case{2, 20, 10}}) {
    SCOPED_TRACE(c.index);
    Geometry geometry = kUntouched;
    ScreenCapture* cap = open_screen_cap(desktop.backend(), c.index, 77, geometry.data());
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(geometry, (Geometry{c.width, c.height, c.width + 3, c.height}));
    EXPECT_EQ(cap->kept_value, 77);
    EXPECT_EQ(cap->state, CaptureState::ready);
    // The list's adapters and outputs are not kept while the capturer lives.
    EXPECT_EQ(listing_objects(desktop), 0);
    close_screen_cap(cap);
    expect_clean(desktop);
  }
  for (const int index : {3, -1, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    Geometry geometry = kUntouched;
    EXPECT_EQ(open_screen_cap(desktop.backend(), index, 0, geometry.data()), nullptr);
    EXPECT_EQ(geometry, kUntouched);
    expect_clean(desktop);
  }
}

TEST(ScreenCapOutputs, NoOutputsAtAllFailsTheOpening) {
  for (const auto& adapters : {std::vector<std::vector<qc::platform::DesktopRect>>{},
                               std::vector<std::vector<qc::platform::DesktopRect>>{{}, {}}}) {
    FakeDesktop desktop;
    desktop.adapters = adapters;
    EXPECT_EQ(open_screen_cap(desktop.backend(), 0, 0, nullptr), nullptr);
    expect_clean(desktop);
  }
}

TEST(ScreenCapOpen, NullGeometryStillOpens) {
  FakeDesktop desktop;
  ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, 0, nullptr);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->stride_pixels, 64);
  close_screen_cap(cap);
  expect_clean(desktop);
}

// Two adapters, {A, B} and {C}, open at C: every listing and opening step has
// something made before it that must be released when it fails.
TEST(ScreenCapOpen, EachFailingStepReleasesWhatWasMade) {
  struct Case {
    FakeStep step;
    int call;
  };
  const Case cases[] = {
      {FakeStep::create_factory, 0},
      {FakeStep::enum_adapter, 0},
      {FakeStep::enum_adapter, 1},  // after the first adapter's outputs
      {FakeStep::read_adapter_description, 0},
      {FakeStep::read_adapter_description, 1},
      {FakeStep::enum_output, 0},
      {FakeStep::enum_output, 1},  // after A
      {FakeStep::enum_output, 3},  // C, the second adapter's first
      {FakeStep::read_output_desktop_rect, 1},
      {FakeStep::read_output_desktop_rect, 2},
      {FakeStep::query_device_adapter, 0},
      {FakeStep::duplicate_output, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(qc::test::fake_step_name(c.step)) + " call " + std::to_string(c.call));
    FakeDesktop desktop;
    desktop.adapters = {{{0, 0, 16, 8}, {16, 0, 32, 8}}, {{0, 8, 8, 16}}};
    desktop.fail(c.step, c.call);
    Geometry geometry = kUntouched;
    EXPECT_EQ(open_screen_cap(desktop.backend(), 2, 0, geometry.data()), nullptr);
    EXPECT_EQ(geometry, kUntouched);
    EXPECT_GT(desktop.calls(c.step), c.call);
    expect_clean(desktop);
  }
}

TEST(ScreenCapOpen, DeviceCreationIsTriedThreeTimes) {
  for (const int failures : {1, 2}) {
    FakeDesktop desktop;
    for (int call = 0; call < failures; ++call) desktop.fail(FakeStep::create_device, call);
    ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, 0, nullptr);
    EXPECT_NE(cap, nullptr);
    EXPECT_EQ(desktop.calls(FakeStep::create_device), failures + 1);
    EXPECT_EQ(desktop.live(FakeKind::device), 1);
    close_screen_cap(cap);
    expect_clean(desktop);
  }
  FakeDesktop desktop;
  desktop.fail_from(FakeStep::create_device, 0);
  EXPECT_EQ(open_screen_cap(desktop.backend(), 0, 0, nullptr), nullptr);
  EXPECT_EQ(desktop.calls(FakeStep::create_device), 3);
  EXPECT_EQ(desktop.calls(FakeStep::duplicate_output), 0);
  expect_clean(desktop);
}

// Opening's own frame may fail: a failure other than a time-out would leave
// a capturer that never delivers, so none is handed out, nothing is written
// and everything made is released.
TEST(ScreenCapOpen, FailingFirstFrameRefusesTheOpening) {
  const FakeStep steps[] = {FakeStep::acquire_next_frame, FakeStep::query_desktop_texture,
                            FakeStep::create_staging_texture, FakeStep::query_staging_surface,
                            FakeStep::map_staging_surface};
  for (const FakeStep step : steps) {
    SCOPED_TRACE(qc::test::fake_step_name(step));
    FakeDesktop desktop;
    desktop.fail(step, 0);
    Geometry geometry = kUntouched;
    EXPECT_EQ(open_screen_cap(desktop.backend(), 0, 0, geometry.data()), nullptr);
    EXPECT_EQ(geometry, kUntouched);
    EXPECT_FALSE(desktop.frame_held());
    expect_clean(desktop);
  }
}

TEST(ScreenCapOpen, OpeningThatTimesOutHasNoStrideYetAndStaysReady) {
  FakeDesktop desktop;
  desktop.first_frame_new = false;
  Geometry geometry = kUntouched;
  ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, 0, geometry.data());
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(geometry, (Geometry{64, 32, 0, 32}));
  EXPECT_EQ(desktop.calls(FakeStep::create_staging_texture), 0);
  std::vector<uint8_t> picture(64 * 4 * 32, 0x5A);
  desktop.changed = true;
  EXPECT_TRUE(capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size())));
  EXPECT_EQ(picture, desktop.last_mapped_picture());
  EXPECT_EQ(cap->stride_pixels, 64);
  close_screen_cap(cap);
  expect_clean(desktop);
}

class ScreenCapCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_.row_padding = 8;
    cap_ = open_screen_cap(desktop_.backend(), 0, 0, geometry_.data());
    ASSERT_NE(cap_, nullptr);
  }
  void TearDown() override {
    close_screen_cap(cap_);
    expect_clean(desktop_);
  }
  // Row pitch * height of the 64 x 32 output.
  static constexpr int32_t kPicture = (64 * 4 + 8) * 32;

  FakeDesktop desktop_;
  Geometry geometry_ = kUntouched;
  ScreenCapture* cap_ = nullptr;
};

TEST_F(ScreenCapCapture, GeometryGivesTheFullPictureSize) {
  EXPECT_EQ(geometry_, (Geometry{64, 32, 66, 32}));
  EXPECT_EQ(geometry_[2] * 4 * geometry_[1], kPicture);
}

TEST_F(ScreenCapCapture, UnchangedDesktopLeavesTheDestinationAndStaysReady) {
  std::vector<uint8_t> picture(kPicture, 0x5A);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(capture_screen(cap_, picture.data(), kPicture));
  EXPECT_EQ(picture, std::vector<uint8_t>(kPicture, 0x5A));
  desktop_.changed = true;
  ASSERT_TRUE(capture_screen(cap_, picture.data(), kPicture));
  EXPECT_EQ(picture, desktop_.last_mapped_picture());
  // The second desktop image: R holds the frame number.
  EXPECT_EQ(picture[2], 2);
  // The staging texture and its surface are made once.
  desktop_.changed = true;
  EXPECT_TRUE(capture_screen(cap_, picture.data(), kPicture));
  EXPECT_EQ(picture[2], 3);
  EXPECT_EQ(desktop_.calls(FakeStep::create_staging_texture), 1);
  EXPECT_EQ(desktop_.calls(FakeStep::query_staging_surface), 1);
}

TEST_F(ScreenCapCapture, ByteCountIsCutToThePicture) {
  constexpr int32_t kGuard = 256;
  struct Case {
    int32_t byte_count, copied;
  };
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {100, 100},
                        {kPicture - 1, kPicture - 1},
                        {kPicture, kPicture},
                        {kPicture + kGuard, kPicture},
                        {INT_MAX, kPicture}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte_count);
    std::vector<uint8_t> buffer(kPicture + kGuard, 0x5A);
    desktop_.changed = true;
    ASSERT_TRUE(capture_screen(cap_, buffer.data(), c.byte_count));
    const auto& picture = desktop_.last_mapped_picture();
    ASSERT_EQ(picture.size(), static_cast<size_t>(kPicture));
    EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + c.copied, buffer.begin()));
    EXPECT_EQ(std::count(buffer.begin() + c.copied, buffer.end(), 0x5A),
              kPicture + kGuard - c.copied);
  }
}

// A large desktop is copied by a few threads together: every byte lands at
// its place, whatever count the caller gives, and none past it.
TEST(ScreenCapLargePicture, SharedCopyGivesEveryByteAndStopsAtTheCount) {
  FakeDesktop desktop;
  desktop.adapters = {{{0, 0, 2050, 1200}}};  // 9.8 MB, rows of 8200 + 12 bytes
  desktop.row_padding = 12;
  ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, 0, nullptr);
  ASSERT_NE(cap, nullptr);
  const int32_t picture_bytes = (2050 * 4 + 12) * 1200;
  constexpr int32_t kGuard = 4096;
  const int32_t counts[] = {picture_bytes, picture_bytes - 1, picture_bytes - 4093,
                            8 << 20,       (8 << 20) - 1,     picture_bytes + kGuard};
  std::vector<uint8_t> buffer(static_cast<size_t>(picture_bytes) + kGuard);
  for (const int32_t count : counts) {
    SCOPED_TRACE(count);
    std::fill(buffer.begin(), buffer.end(), 0x5A);
    desktop.changed = true;
    ASSERT_TRUE(capture_screen(cap, buffer.data(), count));
    const auto& picture = desktop.last_mapped_picture();
    ASSERT_EQ(picture.size(), static_cast<size_t>(picture_bytes));
    const size_t copied = std::min<size_t>(count, picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + copied, buffer.begin()));
    EXPECT_EQ(static_cast<size_t>(std::count(buffer.begin() + copied, buffer.end(), 0x5A)),
              buffer.size() - copied);
  }
  close_screen_cap(cap);
  expect_clean(desktop);
}

TEST_F(ScreenCapCapture, NullDestinationOrNegativeCountWritesNothingAndKeepsTheChange) {
  std::vector<uint8_t> buffer(kPicture, 0x5A);
  desktop_.changed = true;
  EXPECT_FALSE(capture_screen(cap_, nullptr, kPicture));
  EXPECT_FALSE(capture_screen(cap_, buffer.data(), -1));
  EXPECT_FALSE(capture_screen(cap_, buffer.data(), INT_MIN));
  EXPECT_EQ(buffer, std::vector<uint8_t>(kPicture, 0x5A));
  EXPECT_EQ(desktop_.calls(FakeStep::acquire_next_frame), 1);  // opening's only
  EXPECT_TRUE(capture_screen(cap_, buffer.data(), kPicture));
  EXPECT_EQ(cap_->state, CaptureState::ready);
}

TEST(ScreenCapFrame, FailingFrameStepLosesTheCapturerForGood) {
  // The staging texture and surface exist already: a frame's steps are these.
  const FakeStep steps[] = {FakeStep::acquire_next_frame, FakeStep::query_desktop_texture,
                            FakeStep::map_staging_surface};
  // One capturer per step, on a desktop of its own.
  for (const FakeStep step : steps) {
    SCOPED_TRACE(qc::test::fake_step_name(step));
    FakeDesktop desktop;
    ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, 0, nullptr);
    ASSERT_NE(cap, nullptr);
    desktop.fail(step, 1);
    std::vector<uint8_t> buffer(64 * 4 * 32, 0x5A);
    desktop.changed = true;
    EXPECT_FALSE(capture_screen(cap, buffer.data(), static_cast<int32_t>(buffer.size())));
    EXPECT_FALSE(desktop.frame_held());
    EXPECT_FALSE(desktop.mapped());
    EXPECT_EQ(cap->state, CaptureState::lost);
    desktop.changed = true;
    EXPECT_FALSE(capture_screen(cap, buffer.data(), static_cast<int32_t>(buffer.size())));
    EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0x5A));
    close_screen_cap(cap);
    expect_clean(desktop);
  }
}

TEST_F(ScreenCapCapture, AccessLostFailsEveryLaterCapture) {
  std::vector<uint8_t> buffer(kPicture, 0x5A);
  desktop_.access_lost = true;
  EXPECT_FALSE(capture_screen(cap_, buffer.data(), kPicture));
  EXPECT_EQ(cap_->state, CaptureState::lost);
  // Even once the platform would give frames again.
  desktop_.access_lost = false;
  desktop_.changed = true;
  const int acquires = desktop_.calls(FakeStep::acquire_next_frame);
  EXPECT_FALSE(capture_screen(cap_, buffer.data(), kPicture));
  EXPECT_EQ(desktop_.calls(FakeStep::acquire_next_frame), acquires);
  EXPECT_EQ(buffer, std::vector<uint8_t>(kPicture, 0x5A));
}

TEST(ScreenCapHandle, NullHandleIsRefused) {
  uint8_t byte = 0x5A;
  EXPECT_FALSE(capture_screen(nullptr, &byte, 1));
  EXPECT_EQ(byte, 0x5A);
  close_screen_cap(nullptr);
}

}  // namespace
