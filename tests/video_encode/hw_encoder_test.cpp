// The VAAPI frame encoder. This machine has no VAAPI device, so opening
// shows its failure path; the NV12 fill and the null-handle rules run here
// for real.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
}

#include "quelmo_codecs.h"
#include "support/stderr_capture.h"
#include "support/video_pictures.h"
#include "video_encode/frame_fill.h"
#include "video_encode/hw_encoder.h"

namespace {

// What FFmpeg itself says when asked for the default VAAPI device; 0 when a
// device exists.
int vaapi_device_error() {
  AVBufferRef* device = nullptr;
  const int result = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
  av_buffer_unref(&device);
  return result < 0 ? result : 0;
}

void collect(int32_t level, const char* message, void* user) {
  static_cast<std::vector<std::pair<int32_t, std::string>>*>(user)->emplace_back(level, message);
}

// The line goes to standard error, or with a log handler installed to the
// handler alone.
TEST(HwEncoder, OpenWithoutADeviceGivesNullAndOneLine) {
  const int error = vaapi_device_error();
  if (error == 0) GTEST_SKIP() << "this machine has a VAAPI device";
  char text[64];
  av_strerror(error, text, sizeof text);
  const std::string line =
      std::string("Failed to create a vaapi device. Error code: ") + text + "\n";

  for (const bool handler : {false, true}) {
    std::vector<std::pair<int32_t, std::string>> received;
    if (handler) QcSetLogHandler(collect, QC_LOG_ERROR, &received);
    qc_test::StderrCapture capture;
    QcHwEncoder* encoder = HwOpenEncoder(12345, 320, 240, 2000000, 30);
    const std::string written = capture.text();
    QcSetLogHandler(nullptr, QC_LOG_QUIET, nullptr);
    EXPECT_EQ(encoder, nullptr);
    HwEncoderClose(encoder);
    if (handler) {
      EXPECT_EQ(written, "");
      ASSERT_EQ(received.size(), 1u);
      EXPECT_EQ(received[0], std::make_pair(int32_t{QC_LOG_ERROR}, line));
    } else {
      EXPECT_EQ(written, line);
    }
  }
}

TEST(HwEncoder, ContextSettings) {
  AVCodecContext* context = avcodec_alloc_context3(avcodec_find_encoder_by_name("h264_vaapi"));
  ASSERT_NE(context, nullptr);
  qc::configure_hw_encoder_context(context, 1280, 720, 2000000, 30);
  EXPECT_EQ(context->width, 1280);
  EXPECT_EQ(context->height, 720);
  EXPECT_EQ(context->bit_rate, 2000000);  // unchanged
  EXPECT_EQ(context->time_base.num, 1);
  EXPECT_EQ(context->time_base.den, 30);
  EXPECT_EQ(context->framerate.num, 30);
  EXPECT_EQ(context->framerate.den, 1);
  EXPECT_EQ(context->sample_aspect_ratio.num, 1);
  EXPECT_EQ(context->sample_aspect_ratio.den, 1);
  EXPECT_EQ(context->pix_fmt, AV_PIX_FMT_VAAPI);
  EXPECT_EQ(context->profile, 578);  // constrained baseline
  // The VUI says BT.601 limited range, as the I420 input is.
  EXPECT_EQ(context->colorspace, AVCOL_SPC_SMPTE170M);
  EXPECT_EQ(context->color_primaries, AVCOL_PRI_SMPTE170M);
  EXPECT_EQ(context->color_trc, AVCOL_TRC_SMPTE170M);
  EXPECT_EQ(context->color_range, AVCOL_RANGE_MPEG);
  avcodec_free_context(&context);
}

TEST(HwEncoder, NullHandleAndNullPointers) {
  const auto frame = qc_test::make_i420_picture(64, 64, 0);
  std::vector<uint8_t> packet(1024, 0xAB);
  int32_t length = 0;
  EXPECT_EQ(HwEncodeYUV420P(nullptr, frame.data(), 0), 0);
  EXPECT_EQ(HwGetEncodedFrame(nullptr, packet.data(), &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(packet[0], 0xAB);
  HwEncoderClose(nullptr);

  // An encoder record without a device still refuses null buffers before
  // touching anything.
  qc::HwEncoder record;
  EXPECT_FALSE(qc::hw_encode_i420(&record, nullptr));
  EXPECT_FALSE(qc::hw_get_encoded_frame(&record, nullptr, &length));
  EXPECT_FALSE(qc::hw_get_encoded_frame(&record, packet.data(), nullptr));
}

// The upload frame is NV12 at FFmpeg's default alignment: the Y plane is the
// input's, and each chroma pair holds U then V of its 2x2 block, also at
// widths where FFmpeg pads the rows.
TEST(HwEncoder, UploadFrameFillInterleavesUThenV) {
  for (int width : {320, 100, 1366}) {
    const int height = 48;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_NV12;
    frame->width = width;
    frame->height = height;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    const auto source = qc_test::make_noise(static_cast<size_t>(width) * height * 3 / 2, width);
    ASSERT_TRUE(qc::fill_frame_from_i420(frame, source.data()));

    const uint8_t* u = source.data() + width * height;
    const uint8_t* v = u + width * height / 4;
    EXPECT_EQ(frame->data[1][0], u[0]) << width;
    EXPECT_EQ(frame->data[1][1], v[0]) << width;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      wrong += std::memcmp(frame->data[0] + y * frame->linesize[0], source.data() + y * width,
                           width) != 0;
    }
    for (int y = 0; y < height / 2; ++y) {
      const uint8_t* row = frame->data[1] + y * frame->linesize[1];
      for (int x = 0; x < width / 2; ++x) {
        wrong += row[2 * x] != u[y * (width / 2) + x];
        wrong += row[2 * x + 1] != v[y * (width / 2) + x];
      }
    }
    EXPECT_EQ(wrong, 0) << "width " << width << ", line size " << frame->linesize[0];
    av_frame_free(&frame);
  }
}

}  // namespace
