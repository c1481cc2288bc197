// Opening window decoders on the scriptable video device.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "frame/last_error.h"
#include "support/fake_video_device.h"
#include "support/ffmpeg_log_capture.h"
#include "video_decode/window/accelerator_host.h"
#include "video_decode/window/window_decoder.h"

namespace qc::test {

inline constexpr uint64_t kFakeWindow = 0x400001;

class FakeWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (WindowDecoder* object : opened_) release_window_decoder(object);
    opened_.clear();
    EXPECT_EQ(fake.record.live_objects, 0) << "objects of the device left alive";
  }

  WindowDecoder* open(int codec = 0, int width = 1280, int height = 720,
                      const FfmpegCalls& calls = real_ffmpeg_calls(),
                      uint64_t window = kFakeWindow) {
    WindowDecoder* object = open_window_decoder(fake.api(), calls, window, codec, width, height);
    if (object) opened_.push_back(object);
    return object;
  }

  void close(WindowDecoder* object) {
    std::erase(opened_, object);
    release_window_decoder(object);
  }

  // Makes the format callback choose, as FFmpeg would before the first
  // picture, so the pool can be asked for surfaces.
  static void choose_format(WindowDecoder* object) {
    const AVPixelFormat offered[] = {AV_PIX_FMT_DXVA2_VLD, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    window_get_format(object->codec_context.get(), offered);
  }

  static AcceleratorHost& host(WindowDecoder* object) { return *object->host; }

  FakeVideoDevice fake;
  FfmpegLogCapture log;

 private:
  std::vector<WindowDecoder*> opened_;
};

}  // namespace qc::test
