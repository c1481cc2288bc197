// Presentation, render region, refresh and window change on the scriptable
// device.
#include "video_decode/window/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "window_fixture.h"

namespace qc::test {
namespace {

using Lines = std::vector<std::string>;

class PresenterTest : public FakeWindowTest {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    object_ = open();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(object_, nullptr);
    choose_format(object_);
  }
  void TearDown() override {
    picture_.reset();
    FakeWindowTest::TearDown();
  }

  // A picture on a pool surface.
  AVFrame* picture(int width, int height) {
    picture_.reset(av_frame_alloc());
    picture_->format = AV_PIX_FMT_DXVA2_VLD;
    picture_->width = width;
    picture_->height = height;
    AVCodecContext* context = object_->codec_context.get();
    EXPECT_EQ(context->get_buffer2(context, picture_.get(), 0), 0);
    return picture_.get();
  }

  WindowDecoder* object_ = nullptr;
  FramePtr picture_;
};

// What the presenter does with a drawing is its own: a missing stretch or
// present shows as a black window in the X11 window decoder's tests, which
// read the real window back.
TEST_F(PresenterTest, PresentsIntoTheDefaultRegionThenTheCallersRegion) {
  AVFrame* p = picture(1281, 721);
  present_picture(host(object_), p);
  const int live = fake.record.live_objects;
  // Odd sizes lose their last column and row.
  EXPECT_EQ(fake.record.draw_sources.back(), (VideoRect{0, 0, 1280, 720}));
  EXPECT_EQ(fake.record.drawn_surfaces.back(), reinterpret_cast<VideoSurface*>(p->data[3]));
  EXPECT_EQ(fake.record.presents.back(), (VideoRect{0, 0, 1280, 720}));

  window_change_render_region(object_, 10, 20, 640, 360);
  EXPECT_EQ(render_region(host(object_)), (VideoRect{10, 20, 650, 380}));
  EXPECT_EQ(fake.record.presents.size(), 1u);  // nothing drawn by the change itself
  present_picture(host(object_), p);
  EXPECT_EQ(fake.record.presents.back(), (VideoRect{10, 20, 650, 380}));
  // The second presentation holds no more than the first.
  EXPECT_EQ(fake.count_calls("draw"), 2);
  EXPECT_EQ(fake.record.live_objects, live);
}

// The device was made at the opening size (1280 x 720): a larger picture
// gets a back buffer of its own size before it is drawn, a smaller one the
// device's size again; a failed resize draws onto the buffer there is.
TEST_F(PresenterTest, BackBufferFollowsPicturesLargerThanTheOpeningSize) {
  using Size = std::pair<uint32_t, uint32_t>;
  AVFrame* large = picture(1921, 1080);
  fake.record.calls.clear();
  present_picture(host(object_), large);
  EXPECT_EQ(fake.record.calls, (Lines{"resize back buffer", "draw", "present"}));
  EXPECT_EQ(fake.record.back_buffer_sizes.back(), (Size{1920, 1080}));
  EXPECT_EQ(fake.record.draw_sources.back(), (VideoRect{0, 0, 1920, 1080}));
  window_refresh(object_);  // the same picture: no resize
  EXPECT_EQ(fake.count_calls("resize back buffer"), 1);

  AVFrame* wide = picture(1600, 600);  // wider only: the height stays the device's
  present_picture(host(object_), wide);
  EXPECT_EQ(fake.record.back_buffer_sizes.back(), (Size{1600, 720}));

  AVFrame* small = picture(640, 360);
  present_picture(host(object_), small);
  EXPECT_EQ(fake.record.back_buffer_sizes.back(), (Size{1280, 720}));
  EXPECT_EQ(fake.count_calls("resize back buffer"), 3);

  fake.script.failing_step = FakeStep::kResizeBackBuffer;
  present_picture(host(object_), picture(2560, 1440));
  EXPECT_EQ(fake.count_calls("draw"), 5);
  EXPECT_EQ(fake.record.draw_sources.back(), (VideoRect{0, 0, 2560, 1440}));
  present_picture(host(object_), picture(2560, 1440));  // tried again, still failing
  EXPECT_EQ(fake.count_calls("resize back buffer"), 5);
  fake.script.failing_step.reset();
  present_picture(host(object_), picture(640, 360));  // the device's size all along
  EXPECT_EQ(fake.count_calls("resize back buffer"), 5);
}

TEST_F(PresenterTest, RefreshPresentsThePresentersOwnPicture) {
  AVFrame* p = picture(640, 360);
  VideoSurface* surface = reinterpret_cast<VideoSurface*>(p->data[3]);
  present_picture(host(object_), p);
  picture_.reset();  // the caller's reference goes; the presenter keeps its own
  EXPECT_EQ(window_refresh(object_), 0);
  EXPECT_EQ(fake.record.drawn_surfaces.size(), 2u);
  EXPECT_EQ(fake.record.drawn_surfaces.back(), surface);
  EXPECT_EQ(fake.record.draw_sources.back(), (VideoRect{0, 0, 640, 360}));
  EXPECT_EQ(host(object_).context->surface_infos[0].in_use, 1);
}

TEST_F(PresenterTest, PictureWithoutASurfaceShowsTheClearedRegion) {
  FramePtr plain(av_frame_alloc());
  plain->format = AV_PIX_FMT_YUV420P;
  plain->width = 64;
  plain->height = 64;
  ASSERT_EQ(av_frame_get_buffer(plain.get(), 0), 0);
  fake.record.calls.clear();
  present_picture(host(object_), plain.get());
  // Drawn without a surface: the presenter clears its back buffer.
  EXPECT_EQ(fake.record.calls, (Lines{"draw", "present"}));
  EXPECT_EQ(fake.record.drawn_surfaces.back(), nullptr);
}

// A presentation left unfinished (the decode call downloads meanwhile) is
// finished before anything else touches the back buffer, a refresh from
// another thread included, and finishing twice waits once.
TEST_F(PresenterTest, UnfinishedPresentationIsFinishedBeforeTheNextOne) {
  AVFrame* p = picture(640, 360);
  fake.record.calls.clear();
  present_picture(host(object_), p, true);
  EXPECT_EQ(fake.record.calls.back(), "present unfinished");
  window_refresh(object_);
  EXPECT_EQ(fake.record.calls,
            (Lines{"draw", "present unfinished", "finish present", "draw", "present"}));
  present_picture(host(object_), p, true);
  finish_presentation(host(object_));
  finish_presentation(host(object_));
  EXPECT_EQ(fake.count_calls("finish present"), 2);
  EXPECT_EQ(fake.record.calls.back(), "finish present");
}

TEST_F(PresenterTest, RegionArithmeticWrapsWithoutFault) {
  window_change_render_region(object_, INT32_MAX, 0, 2, 1);
  EXPECT_EQ(render_region(host(object_)), (VideoRect{INT32_MAX, 0, INT32_MIN + 1, 1}));
}

TEST_F(PresenterTest, ChangeToTheSameWindowDoesNothing) {
  window_change_render_region(object_, 1, 2, 3, 4);
  const int presenters = fake.record.presenters_opened;
  window_change_window(object_, reinterpret_cast<QcWindowHandle>(kFakeWindow));
  EXPECT_EQ(fake.record.presenters_opened, presenters);
  EXPECT_FALSE(object_->key_frame_wait);
  EXPECT_EQ(render_region(host(object_)), (VideoRect{1, 2, 4, 6}));
}

TEST_F(PresenterTest, ChangeToANullWindowIsRefused) {
  const int presenters = fake.record.presenters_opened;
  window_change_window(object_, nullptr);
  EXPECT_EQ(fake.record.presenters_opened, presenters);
  EXPECT_FALSE(object_->key_frame_wait);
  EXPECT_NE(host(object_).context, nullptr);
}

TEST_F(PresenterTest, ChangeBuildsANewHostForTheNewWindow) {
  window_change_render_region(object_, 1, 2, 3, 4);
  fake.record.calls.clear();
  ::testing::internal::CaptureStdout();
  window_change_window(object_, reinterpret_cast<QcWindowHandle>(kFakeWindow + 7));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Using HWAccel device 0\nNV12 is supported for output\n");
  EXPECT_TRUE(object_->key_frame_wait);
  EXPECT_EQ(render_region(host(object_)), (VideoRect{0, 0, 1280, 720}));
  EXPECT_EQ(fake.record.window, kFakeWindow + 7);
  EXPECT_EQ(host(object_).window, kFakeWindow + 7);
  EXPECT_EQ(object_->codec_context->opaque, object_->host.get());
  // The old presenter went before the new one was made: never two at once.
  EXPECT_EQ(fake.record.live_presenters, 1);
  EXPECT_EQ(fake.record.most_live_presenters, 1);
  // Packets are dropped until a key frame or parameter set; the length is
  // left alone.
  const uint8_t slice[] = {0, 0, 0, 1, 0x41, 0x9a, 0x00};
  int32_t length = 1234;
  EXPECT_TRUE(window_decode(object_, slice, sizeof slice, nullptr, &length, 3));
  EXPECT_EQ(length, 1234);
  EXPECT_TRUE(object_->key_frame_wait);
  const uint8_t short_packet[] = {0, 0, 0, 1};
  EXPECT_TRUE(window_decode(object_, short_packet, sizeof short_packet, nullptr, &length, 3));
  EXPECT_TRUE(object_->key_frame_wait);
}

TEST_F(PresenterTest, FailedChangeRefusesDecodingUntilALaterChangeSucceeds) {
  fake.script.failing_step = FakeStep::kOpenPresenter;
  fake.script.failure = VideoStatus::kDeviceLost;
  window_change_window(object_, reinterpret_cast<QcWindowHandle>(kFakeWindow + 1));
  EXPECT_EQ(last_error(), QC_ERROR_DEVICE_LOST);
  const uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x0a};
  int32_t length = 5;
  EXPECT_FALSE(window_decode(object_, sps, sizeof sps, nullptr, &length, 3));
  fake.record.calls.clear();
  EXPECT_EQ(window_refresh(object_), 0);
  window_change_render_region(object_, 0, 0, 10, 10);
  EXPECT_EQ(fake.record.calls, Lines{});
  EXPECT_EQ(fake.record.live_objects, 0);

  // The same window again is a new attempt, since no host serves it.
  fake.script.failing_step.reset();
  ::testing::internal::CaptureStdout();
  window_change_window(object_, reinterpret_cast<QcWindowHandle>(kFakeWindow + 1));
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(host(object_).context, nullptr);
  EXPECT_EQ(host(object_).window, kFakeWindow + 1);
}

TEST_F(PresenterTest, ChangeMidStreamRefusesProfilesBeyondHighWithoutACode) {
  record_last_error(4242);
  object_->codec_context->profile = FF_PROFILE_H264_CONSTRAINED_BASELINE;
  ::testing::internal::CaptureStdout();
  window_change_window(object_, reinterpret_cast<QcWindowHandle>(kFakeWindow + 1));
  EXPECT_NE(host(object_).context, nullptr);
  object_->codec_context->profile = FF_PROFILE_H264_HIGH_10;
  log.clear();
  window_change_window(object_, reinterpret_cast<QcWindowHandle>(kFakeWindow + 2));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(host(object_).context, nullptr);
  EXPECT_EQ(log.own_lines(), Lines{"Unsupported H.264 profile for DXVA2 HWAccel: 110\n"});
  EXPECT_EQ(last_error(), 4242);
}

TEST_F(PresenterTest, CallsOnAClosedOrPlainDecoderDoNothing) {
  WindowDecoder plain;
  window_change_render_region(&plain, 1, 1, 1, 1);
  window_change_window(&plain, reinterpret_cast<QcWindowHandle>(kFakeWindow + 1));
  EXPECT_EQ(window_refresh(&plain), 0);
  EXPECT_FALSE(window_decode(nullptr, nullptr, 0, nullptr, nullptr, 3));
  object_->closed = true;
  const int presenters = fake.record.presenters_opened;
  window_change_window(object_, reinterpret_cast<QcWindowHandle>(kFakeWindow + 1));
  EXPECT_EQ(fake.record.presenters_opened, presenters);
  object_->closed = false;
}

// A paint handler that refreshes in a tight loop on a slow display must not
// keep the decoding thread's presentation out: it waits behind the refresh
// in progress, not behind every refresh that comes after it.
TEST_F(PresenterTest, DecodingIsNotStarvedByRefreshesFromAnotherThread) {
  fake.script.on_present = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  AVFrame* shown = picture(1280, 720);
  std::atomic<bool> done{false};
  std::atomic<int> refreshes{0};
  std::thread painter([&] {
    // Bounded, so that an unfair lock fails the test instead of hanging it.
    while (!done.load() && refreshes.load() < 3000) {
      window_refresh(object_);
      refreshes.fetch_add(1);
    }
  });
  while (refreshes.load() < 2) std::this_thread::yield();
  std::vector<int> passed;
  for (int i = 0; i < 30; ++i) {
    const int before = refreshes.load();
    present_picture(host(object_), shown);
    passed.push_back(refreshes.load() - before);
  }
  done = true;
  painter.join();
  // One refresh may finish while the presentation waits; a few more only when
  // the machine preempts the test for milliseconds. An unfair lock lets
  // hundreds pass.
  EXPECT_LE(*std::max_element(passed.begin(), passed.end()), 20)
      << ::testing::PrintToString(passed);
}

TEST(KeyFrameWait, EndsOnKeyPicturesAndParameterSets) {
  struct Case {
    AVCodecID codec;
    uint8_t header;
    bool ends;
  };
  const Case cases[] = {
      {AV_CODEC_ID_H264, 0x65, true},     {AV_CODEC_ID_H264, 0x67, true},
      {AV_CODEC_ID_H264, 0x68, true},     {AV_CODEC_ID_H264, 0x41, false},
      {AV_CODEC_ID_H264, 0x06, false},    {AV_CODEC_ID_HEVC, 19 << 1, true},  // IDR_W_RADL
      {AV_CODEC_ID_HEVC, 21 << 1, true},                                      // CRA
      {AV_CODEC_ID_HEVC, 32 << 1, true},                                      // VPS
      {AV_CODEC_ID_HEVC, 34 << 1, true},                                      // PPS
      {AV_CODEC_ID_HEVC, 1 << 1, false},                                      // TRAIL_R
      {AV_CODEC_ID_HEVC, 39 << 1, false},                                     // SEI
      {AV_CODEC_ID_HEVC, 0x65, false},  // an H.264 IDR header means nothing here
  };
  for (const Case& c : cases) {
    const uint8_t packet[] = {0, 0, 0, 1, c.header, 0x01};
    EXPECT_EQ(ends_key_frame_wait(c.codec, packet, sizeof packet), c.ends) << int(c.header);
  }
  // The key unit may stand behind a delimiter or SEI, with either start code.
  struct Packet {
    AVCodecID codec;
    std::vector<uint8_t> bytes;
    bool ends;
  };
  const Packet packets[] = {
      {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x42}, true},
      {AV_CODEC_ID_H264, {0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x65, 0x88}, true},
      {AV_CODEC_ID_H264, {0, 0, 1, 0x65, 0x88}, true},
      {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x9A}, false},
      {AV_CODEC_ID_HEVC, {0, 0, 0, 1, 35 << 1, 1, 0x50, 0, 0, 1, 32 << 1, 1}, true},
      {AV_CODEC_ID_HEVC, {0, 0, 1, 35 << 1, 1, 0x50, 0, 0, 1, 1 << 1, 1}, false},
      {AV_CODEC_ID_H264, {0x65, 0, 0, 1}, false},  // a start code with nothing after it
  };
  for (const Packet& p : packets) {
    EXPECT_EQ(ends_key_frame_wait(p.codec, p.bytes.data(), int(p.bytes.size())), p.ends)
        << ::testing::PrintToString(p.bytes);
  }
  const uint8_t four[] = {0, 0, 0, 1};
  EXPECT_FALSE(ends_key_frame_wait(AV_CODEC_ID_H264, four, 4));
  EXPECT_FALSE(ends_key_frame_wait(AV_CODEC_ID_H264, nullptr, 0));
}

}  // namespace
}  // namespace qc::test
