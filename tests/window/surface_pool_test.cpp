// The surface pool on the scriptable device: rotation by age, exhaustion,
// the allocator's failures, and surfaces released after their pool is gone.
#include <gtest/gtest.h>

#include "window_fixture.h"

namespace qc::test {
namespace {

class SurfacePoolTest : public FakeWindowTest {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    object_ = open();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(object_, nullptr);
    choose_format(object_);
  }
  void TearDown() override {
    frames_.clear();
    FakeWindowTest::TearDown();
  }

  // Asks the pool for a surface as FFmpeg does; the index of the entry it
  // handed out, or the error.
  int take(int* error = nullptr) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_DXVA2_VLD;
    frame->width = 1280;
    frame->height = 720;
    AVCodecContext* context = object_->codec_context.get();
    const int result = context->get_buffer2(context, frame.get(), 0);
    if (error) *error = result;
    if (result < 0) return -1;
    const AcceleratorState& c = *host(object_).context;
    for (uint32_t i = 0; i < c.count; ++i) {
      if (reinterpret_cast<uint8_t*>(c.surfaces[i]) == frame->data[3]) {
        EXPECT_EQ(surface_of_picture(frame.get()), c.surfaces[i]);
        frames_.push_back(std::move(frame));
        return int(i);
      }
    }
    ADD_FAILURE() << "surface not from the pool";
    return -1;
  }

  // Drops the held picture on entry `index`.
  void give_back(int index) {
    const AcceleratorState& c = *host(object_).context;
    std::erase_if(frames_, [&](const FramePtr& f) {
      return f->data[3] == reinterpret_cast<uint8_t*>(c.surfaces[index]);
    });
  }

  WindowDecoder* object_ = nullptr;
  std::vector<FramePtr> frames_;
};

TEST_F(SurfacePoolTest, HandsOutTheOldestFreeSurfaceAndFailsWhenAllAreHeld) {
  for (int i = 0; i < 20; ++i) ASSERT_EQ(take(), i);  // equal ages: the lower index
  const AcceleratorState& c = *host(object_).context;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c.surface_infos[i].age, uint64_t(i));

  log.clear();
  int error = 0;
  EXPECT_EQ(take(&error), -1);
  EXPECT_EQ(error, AVERROR(ENOMEM));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, "No free DXVA2 surface!\n");
  EXPECT_EQ(log.lines()[0].level, AV_LOG_ERROR);

  give_back(7);
  give_back(3);
  EXPECT_EQ(take(), 3);  // age 3 is older than 7
  EXPECT_EQ(take(), 7);
  EXPECT_EQ(c.surface_infos[3].age, 20u);
  EXPECT_EQ(c.surface_infos[7].age, 21u);
  // A surface just released is the last to come back.
  give_back(0);
  give_back(1);
  EXPECT_EQ(take(), 0);
  give_back(0);
  EXPECT_EQ(take(), 1);
}

TEST_F(SurfacePoolTest, EachHandedOutSurfaceHoldsTheSurfaceAndTheDecoder) {
  const int before = fake.record.live_objects;
  ASSERT_EQ(take(), 0);
  // The wrapper's references keep both alive through a decoder destruction.
  destroy_accelerator_decoder(host(object_));
  EXPECT_EQ(fake.record.live_objects, before - 19);
  frames_.clear();
  EXPECT_EQ(fake.record.live_objects, before - 21);
}

TEST_F(SurfacePoolTest, AllocatorFailuresLeaveTheEntryFree) {
  FfmpegCalls calls = real_ffmpeg_calls();
  calls.mallocz = [](size_t) -> void* { return nullptr; };
  host(object_).ffmpeg = &calls;
  int error = 0;
  EXPECT_EQ(take(&error), -1);
  EXPECT_EQ(error, AVERROR(ENOMEM));
  calls = real_ffmpeg_calls();
  calls.buffer_create = [](uint8_t*, size_t, void (*)(void*, uint8_t*), void*,
                           int) -> AVBufferRef* { return nullptr; };
  EXPECT_EQ(take(&error), -1);
  EXPECT_EQ(error, AVERROR(ENOMEM));
  host(object_).ffmpeg = &real_ffmpeg_calls();
  EXPECT_EQ(take(), 0);
  EXPECT_EQ(host(object_).context->surface_infos[0].age, 0u);
}

TEST_F(SurfacePoolTest, ClosingHostHandsOutNothing) {
  host(object_).closing = true;
  FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_DXVA2_VLD;
  AVCodecContext* context = object_->codec_context.get();
  EXPECT_EQ(context->get_buffer2(context, frame.get(), 0), 0);
  EXPECT_EQ(frame->buf[0], nullptr);
  host(object_).closing = false;
}

TEST_F(SurfacePoolTest, SurfaceReleasedAfterAWindowChangeDropsItsReferences) {
  ASSERT_EQ(take(), 0);
  ASSERT_EQ(take(), 1);
  const int before = fake.record.live_objects;
  window_change_window(object_, reinterpret_cast<QcWindowHandle>(kFakeWindow + 1));
  ASSERT_NE(host(object_).context, nullptr);
  // The new pool starts its ages again.
  EXPECT_EQ(host(object_).context->surface_age, 0u);
  // A new presenter and pool, and of the old ones the two held surfaces,
  // their decoder and the libraries whose code they may still need.
  EXPECT_EQ(fake.record.live_objects, before + 4);
  frames_.clear();
  EXPECT_EQ(fake.record.live_objects, before);
  choose_format(object_);
  EXPECT_EQ(take(), 0);
  EXPECT_EQ(host(object_).context->surface_infos[0].age, 0u);
}

// A picture in another format than the chosen one (a 10-bit or 4:4:4 stream,
// or one the format callback refused) gets no surface and an error, and the
// pool goes on serving; a format that differs only by its range is served.
TEST_F(SurfacePoolTest, PictureOfAnotherFormatIsRefusedAndThePoolGoesOn) {
  AVCodecContext* context = object_->codec_context.get();
  struct Case {
    int chosen, asked;
    bool served;
  };
  const Case cases[] = {
      {AV_PIX_FMT_DXVA2_VLD, AV_PIX_FMT_NV12, false},
      {AV_PIX_FMT_NONE, AV_PIX_FMT_NONE, false},
      {AV_PIX_FMT_NONE, AV_PIX_FMT_YUV420P10, false},
      {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, false},
      {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, true},
      {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P, true},
  };
  for (const Case& c : cases) {
    host(object_).output_format = c.chosen;
    FramePtr frame(av_frame_alloc());
    frame->format = c.asked;
    frame->width = 1280;
    frame->height = 720;
    const int result = context->get_buffer2(context, frame.get(), 0);
    EXPECT_EQ(result, c.served ? 0 : AVERROR(EINVAL)) << c.chosen << " " << c.asked;
    EXPECT_EQ(frame->buf[0] != nullptr, c.served);
  }
  EXPECT_EQ(log.own_lines().size(), 4u);
  choose_format(object_);
  frames_.clear();
  EXPECT_GE(take(), 0);
}

}  // namespace
}  // namespace qc::test
