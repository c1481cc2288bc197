// Opening window decoders on the scriptable video device.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "frame/last_error.h"
#include "support/fake_video_device.h"
#include "support/ffmpeg_log_capture.h"
#include "video_decode/dxva2_decoder.h"
#include "video_decode/ffmpeg_dxva2.h"
#include "video_decode/window_decoder.h"

namespace qc::test {

inline constexpr uint64_t kFakeWindow = 0x400001;

class FakeWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (CodecObject* object : opened_) release_window_decoder(object);
    opened_.clear();
    EXPECT_EQ(fake.record.live_objects, 0) << "objects of the device left alive";
  }

  CodecObject* open(int codec = 0, int width = 1280, int height = 720,
                    const FfmpegCalls& calls = real_ffmpeg_calls(), uint64_t window = kFakeWindow) {
    CodecObject* object =
        open_dxva2_decoder(fake.api(), calls, window, codec, width, height, false, false);
    if (object) opened_.push_back(object);
    return object;
  }

  void close(CodecObject* object) {
    std::erase(opened_, object);
    release_window_decoder(object);
  }

  // Makes the format callback choose, as FFmpeg would before the first
  // picture, so the pool can be asked for surfaces.
  static void choose_format(CodecObject* object) {
    const AVPixelFormat offered[] = {AV_PIX_FMT_DXVA2_VLD, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    dxva2_get_format(object->codec_context.get(), offered);
  }

  static Dxva2Host& host(CodecObject* object) { return *object->dxva2_host; }

  FakeVideoDevice fake;
  FfmpegLogCapture log;

 private:
  std::vector<CodecObject*> opened_;
};

}  // namespace qc::test
