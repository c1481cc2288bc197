// The window decoder through the exported calls, with an X window id as the
// window handle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "quelmo_codecs.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "video_decode/handle/video_decoder_handle.h"
#include "window_streams.h"

namespace qc::test {
namespace {

using Image = std::vector<uint8_t>;

QcWindowHandle handle_of(uint64_t window) {
  return reinterpret_cast<QcWindowHandle>(window);
}

bool all_black(const Image& bgrx) {
  for (size_t i = 0; i < bgrx.size(); i += 4) {
    if (bgrx[i] || bgrx[i + 1] || bgrx[i + 2]) return false;
  }
  return !bgrx.empty();
}

class WindowExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    saved_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server_.display().c_str(), 1);
    ASSERT_TRUE(windows_.ok());
  }
  void TearDown() override {
    if (saved_display_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved_display_.c_str(), 1);
    }
  }

  QcVideoDecoder* open(uint64_t window, int vendor = 0, int threads = 0) {
    ::testing::internal::CaptureStdout();
    QcVideoDecoder* decoder =
        VideoDecoderOpen2(handle_of(window), vendor, 0, threads, 320, 180, 1, 0);
    ::testing::internal::GetCapturedStdout();
    return decoder;
  }

  XvfbServer server_{"1280x720x24"};
  XWindows windows_{server_.display()};
  std::string saved_display_;
  EncodedStream stream_ = encode_stream(0, 320, 180, 6, {4});
};

TEST_F(WindowExportsTest, WindowHandleOpensTheWindowPathWithOneThread) {
  const uint32_t window = windows_.create(0, 0, 640, 360);
  QcVideoDecoder* decoder = open(window, 2, 8);
  ASSERT_NE(decoder, nullptr);
  const auto* handle = reinterpret_cast<const VideoDecoderHandle*>(decoder);
  ASSERT_EQ(handle->kind, VideoDecoderHandle::Kind::kWindow);
  const WindowDecoder* object = handle->window;
  EXPECT_EQ(object->codec_context->thread_count, 1);
  Image picture(320 * 180 * 4);
  for (const auto& packet : stream_.packets) {
    int32_t length = -1;
    ASSERT_TRUE(VideoDecodeToRGBA32(decoder, packet.data(), int32_t(packet.size()), picture.data(),
                                    &length));
    EXPECT_EQ(length, 320 * 180 * 4);
  }
  EXPECT_FALSE(all_black(windows_.read(window, 0, 0, 640, 360)));
  VideoDecoderClose(decoder);
}

TEST_F(WindowExportsTest, RegionRefreshAndWindowChangeReachTheWindowPath) {
  const uint32_t first = windows_.create(0, 0, 640, 360);
  const uint32_t second = windows_.create(640, 360, 640, 360);
  QcVideoDecoder* decoder = open(first);
  ASSERT_NE(decoder, nullptr);
  VideoDecoderChangeRenderRegion(decoder, 0, 0, 160, 90);
  int32_t length = 0;
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(VideoDecode(decoder, stream_.packets[i].data(), int32_t(stream_.packets[i].size()),
                            nullptr, &length));
  }
  EXPECT_FALSE(all_black(windows_.read(first, 0, 0, 160, 90)));
  EXPECT_TRUE(all_black(windows_.read(first, 160, 0, 480, 360)));

  windows_.remap(first);
  EXPECT_EQ(VideoDecoderRefresh(decoder), 0);
  EXPECT_FALSE(all_black(windows_.read(first, 0, 0, 160, 90)));

  ::testing::internal::CaptureStdout();
  VideoDecoderChangeDxva2HWND(decoder, handle_of(second));
  ::testing::internal::GetCapturedStdout();
  for (size_t i = 2; i < stream_.packets.size(); ++i) {
    ASSERT_TRUE(VideoDecode(decoder, stream_.packets[i].data(), int32_t(stream_.packets[i].size()),
                            nullptr, &length));
  }
  EXPECT_FALSE(all_black(windows_.read(second, 0, 0, 640, 360)));
  VideoDecoderClose(decoder);
}

TEST_F(WindowExportsTest, PlainDecoderIgnoresTheWindowCalls) {
  const uint32_t window = windows_.create(0, 0, 640, 360);
  QcVideoDecoder* plain = VideoDecoderOpen(0, 1, 320, 180, 0, 0);
  ASSERT_NE(plain, nullptr);
  VideoDecoderChangeRenderRegion(plain, 0, 0, 640, 360);
  EXPECT_EQ(VideoDecoderRefresh(plain), 0);
  VideoDecoderChangeDxva2HWND(plain, handle_of(window));
  Image picture(320 * 180 * 3);
  int32_t length = 0;
  for (const auto& packet : stream_.packets) {
    ASSERT_TRUE(VideoDecode(plain, packet.data(), int32_t(packet.size()), picture.data(), &length));
    EXPECT_EQ(length, 320 * 180 * 3);  // no key-frame wait was set
  }
  EXPECT_TRUE(all_black(windows_.read(window, 0, 0, 640, 360)));
  VideoDecoderClose(plain);

  VideoDecoderChangeRenderRegion(nullptr, 0, 0, 1, 1);
  VideoDecoderChangeDxva2HWND(nullptr, handle_of(window));
  EXPECT_EQ(VideoDecoderRefresh(nullptr), 0);
}

TEST_F(WindowExportsTest, LastErrorCodeNamesTheFailedOpeningAndStays) {
  EXPECT_EQ(open(0x1FFFFFF0), nullptr);
  EXPECT_EQ(GetLastErrorCode(), QC_ERROR_DEVICE_NOT_AVAILABLE);
  const uint32_t window = windows_.create(0, 0, 64, 64);
  QcVideoDecoder* decoder = open(window);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(GetLastErrorCode(), QC_ERROR_DEVICE_NOT_AVAILABLE);
  VideoDecoderClose(decoder);
}

}  // namespace
}  // namespace qc::test
