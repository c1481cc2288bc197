// The capturer's logic over a scripted desktop duplication: the output list,
// every failing verb and what it leaves behind, the first capture, a lost
// capturer's error code and the byte count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "capture/screen_capture.h"
#include "frame/last_error.h"
#include "quelmo_codecs.h"
#include "support/fake_desktop_duplication.h"

namespace {

using qc::capture::capture_screen;
using qc::capture::CaptureState;
using qc::capture::close_screen_cap;
using qc::capture::open_screen_cap;
using qc::capture::ScreenCapture;
using qc::test::FakeDesktop;
using qc::test::FakeStep;

using Geometry = std::array<int32_t, 4>;
constexpr Geometry kUntouched = {-7, -7, -7, -7};
// A code no capture records, to see whether a call records one.
constexpr int32_t kOtherCode = QC_ERROR_NO_DECODER;

// Nothing left alive and nothing called out of order.
void expect_clean(const FakeDesktop& desktop) {
  EXPECT_EQ(desktop.live_listings(), 0);
  EXPECT_EQ(desktop.live_duplicators(), 0);
  EXPECT_EQ(desktop.misuse(), 0);
  EXPECT_FALSE(desktop.mapped());
}

TEST(ScreenCapOutputs, IndexChoosesTheOutputAndItsGeometry) {
  FakeDesktop desktop;
  desktop.row_padding = 12;
  desktop.outputs = {{0, 0, 64, 32}, {64, 0, 112, 40}, {-20, -10, 0, 0}};
  struct Case {
    int index, width, height;
  };
  for (const Case c : {Case{0, 64, 32}, Case{1, 48, 40}, Case{2, 20, 10}}) {
    SCOPED_TRACE(c.index);
    Geometry geometry = kUntouched;
    ScreenCapture* cap = open_screen_cap(desktop.backend(), c.index, geometry.data());
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(geometry, (Geometry{c.width, c.height, c.width + 3, c.height}));
    EXPECT_EQ(cap->state, CaptureState::ready);
    // The listing is not kept while the capturer lives.
    EXPECT_EQ(desktop.live_listings(), 0);
    close_screen_cap(cap);
    expect_clean(desktop);
  }
  for (const int index : {3, -1, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    Geometry geometry = kUntouched;
    EXPECT_EQ(open_screen_cap(desktop.backend(), index, geometry.data()), nullptr);
    EXPECT_EQ(geometry, kUntouched);
    expect_clean(desktop);
  }
  desktop.outputs.clear();
  EXPECT_EQ(open_screen_cap(desktop.backend(), 0, nullptr), nullptr);
  expect_clean(desktop);
}

TEST(ScreenCapOpen, NullGeometryStillOpens) {
  FakeDesktop desktop;
  ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, nullptr);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->stride_pixels, 64);
  close_screen_cap(cap);
  expect_clean(desktop);
}

// Opening's own picture may fail: a failure other than a time-out would
// leave a capturer that never delivers, so none is handed out, nothing is
// written and everything made is released.
TEST(ScreenCapOpen, EachFailingVerbRefusesTheOpeningAndReleasesWhatWasMade) {
  for (const FakeStep step : {FakeStep::list_outputs, FakeStep::open_output,
                              FakeStep::acquire_picture, FakeStep::map_picture}) {
    SCOPED_TRACE(qc::test::fake_step_name(step));
    FakeDesktop desktop;
    desktop.fail(step, 0);
    Geometry geometry = kUntouched;
    EXPECT_EQ(open_screen_cap(desktop.backend(), 0, geometry.data()), nullptr);
    EXPECT_EQ(geometry, kUntouched);
    EXPECT_EQ(desktop.calls(step), 1);
    expect_clean(desktop);
  }
  FakeDesktop desktop;
  desktop.access_lost = true;
  EXPECT_EQ(open_screen_cap(desktop.backend(), 0, nullptr), nullptr);
  expect_clean(desktop);
}

// Where opening finds no picture, the stride is what opening was told (0
// when nothing), and the first capture needs a change like any other.
TEST(ScreenCapOpen, OpeningWithoutAPictureStaysReadyAndWaitsForAChange) {
  for (const bool pitch_known : {false, true}) {
    SCOPED_TRACE(pitch_known);
    FakeDesktop desktop;
    desktop.first_picture_new = false;
    desktop.pitch_known_at_opening = pitch_known;
    Geometry geometry = kUntouched;
    ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, geometry.data());
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(geometry, (Geometry{64, 32, pitch_known ? 64 : 0, 32}));
    std::vector<uint8_t> picture(64 * 4 * 32, 0x5A);
    EXPECT_FALSE(capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size())));
    EXPECT_EQ(picture, std::vector<uint8_t>(picture.size(), 0x5A));
    desktop.changed = true;
    EXPECT_TRUE(capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size())));
    EXPECT_EQ(picture, desktop.last_mapped_picture());
    EXPECT_EQ(cap->stride_pixels, 64);
    close_screen_cap(cap);
    expect_clean(desktop);
  }
}

class ScreenCapCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_.row_padding = 8;
    cap_ = open_screen_cap(desktop_.backend(), 0, geometry_.data());
    ASSERT_NE(cap_, nullptr);
  }
  void TearDown() override {
    close_screen_cap(cap_);
    expect_clean(desktop_);
  }
  bool capture(std::vector<uint8_t>& buffer) {
    return capture_screen(cap_, buffer.data(), static_cast<int32_t>(buffer.size()));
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

// The desktop as opening found it comes with the first capture; after that
// only a change is delivered.
TEST_F(ScreenCapCapture, FirstCaptureDeliversTheStillDesktopThenOnlyChanges) {
  std::vector<uint8_t> picture(kPicture, 0x5A);
  // A refused call does not use the first capture up.
  EXPECT_FALSE(capture_screen(cap_, nullptr, kPicture));
  ASSERT_TRUE(capture(picture));
  EXPECT_EQ(picture, desktop_.last_mapped_picture());
  EXPECT_EQ(picture[2], 1);  // R: opening's picture
  picture.assign(kPicture, 0x5A);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(capture(picture));
  EXPECT_EQ(picture, std::vector<uint8_t>(kPicture, 0x5A));
  desktop_.changed = true;
  ASSERT_TRUE(capture(picture));
  EXPECT_EQ(picture[2], 2);
  EXPECT_FALSE(capture(picture));
}

TEST(ScreenCapFirstCapture, AChangeBeforeTheFirstCaptureIsWhatItDelivers) {
  FakeDesktop desktop;
  ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, nullptr);
  ASSERT_NE(cap, nullptr);
  desktop.changed = true;
  std::vector<uint8_t> picture(64 * 4 * 32, 0x5A);
  ASSERT_TRUE(capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size())));
  EXPECT_EQ(picture[2], 2);
  EXPECT_FALSE(capture_screen(cap, picture.data(), static_cast<int32_t>(picture.size())));
  close_screen_cap(cap);
  expect_clean(desktop);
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
  desktop.outputs = {{0, 0, 2050, 1200}};  // 9.8 MB, rows of 8200 + 12 bytes
  desktop.row_padding = 12;
  ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, nullptr);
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
  ASSERT_TRUE(capture(buffer));  // the first capture's picture
  buffer.assign(kPicture, 0x5A);
  desktop_.changed = true;
  const int acquires = desktop_.calls(FakeStep::acquire_picture);
  EXPECT_FALSE(capture_screen(cap_, nullptr, kPicture));
  EXPECT_FALSE(capture_screen(cap_, buffer.data(), -1));
  EXPECT_FALSE(capture_screen(cap_, buffer.data(), INT_MIN));
  EXPECT_EQ(buffer, std::vector<uint8_t>(kPicture, 0x5A));
  EXPECT_EQ(desktop_.calls(FakeStep::acquire_picture), acquires);
  EXPECT_TRUE(capture(buffer));
  EXPECT_EQ(cap_->state, CaptureState::ready);
}

// A still desktop's false records nothing; a lost capturer's false records
// QC_ERROR_CAPTURE_LOST at every call, and it never asks the platform again.
TEST(ScreenCapLost, EveryFalseOfALostCapturerSaysSo) {
  enum class Loss { acquire_fails, map_fails, access_lost };
  for (const Loss loss : {Loss::acquire_fails, Loss::map_fails, Loss::access_lost}) {
    SCOPED_TRACE(static_cast<int>(loss));
    FakeDesktop desktop;
    ScreenCapture* cap = open_screen_cap(desktop.backend(), 0, nullptr);
    ASSERT_NE(cap, nullptr);
    std::vector<uint8_t> buffer(64 * 4 * 32, 0x5A);
    const auto size = static_cast<int32_t>(buffer.size());
    ASSERT_TRUE(capture_screen(cap, buffer.data(), size));
    buffer.assign(buffer.size(), 0x5A);
    qc::record_last_error(kOtherCode);
    EXPECT_FALSE(capture_screen(cap, buffer.data(), size));
    EXPECT_EQ(qc::last_error(), kOtherCode);

    desktop.changed = true;
    if (loss == Loss::acquire_fails) desktop.fail(FakeStep::acquire_picture, 3);
    if (loss == Loss::map_fails) desktop.fail(FakeStep::map_picture, 2);
    if (loss == Loss::access_lost) desktop.access_lost = true;
    EXPECT_FALSE(capture_screen(cap, buffer.data(), size));
    EXPECT_EQ(qc::last_error(), QC_ERROR_CAPTURE_LOST);
    EXPECT_EQ(cap->state, CaptureState::lost);
    EXPECT_FALSE(desktop.mapped());
    // Even once the platform would give pictures again.
    desktop.access_lost = false;
    desktop.changed = true;
    const int acquires = desktop.calls(FakeStep::acquire_picture);
    for (int i = 0; i < 2; ++i) {
      qc::record_last_error(kOtherCode);
      EXPECT_FALSE(capture_screen(cap, buffer.data(), size));
      EXPECT_EQ(qc::last_error(), QC_ERROR_CAPTURE_LOST);
    }
    EXPECT_EQ(desktop.calls(FakeStep::acquire_picture), acquires);
    EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0x5A));
    close_screen_cap(cap);
    expect_clean(desktop);
  }
}

TEST(ScreenCapHandle, NullHandleIsRefused) {
  uint8_t byte = 0x5A;
  EXPECT_FALSE(capture_screen(nullptr, &byte, 1));
  EXPECT_EQ(byte, 0x5A);
  close_screen_cap(nullptr);
}

}  // namespace
