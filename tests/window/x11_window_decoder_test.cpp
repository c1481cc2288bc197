// The window decoder end to end on a private X server: real H.264 and HEVC
// streams decoded into windows and read back with GetImage.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "frame/av_owned.h"
#include "frame/last_error.h"
#include "support/annexb.h"
#include "support/ffmpeg_log_capture.h"
#include "support/ffmpeg_referee.h"
#include "support/guarded_buffer.h"
#include "support/picture_compare.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "video_decode/annex_b.h"
#include "video_decode/video_decoder.h"
#include "video_decode/window/accelerator_host.h"
#include "video_decode/window/presenter.h"
#include "video_decode/window/window_decoder.h"
#include "window_streams.h"

namespace qc::test {
namespace {

using Image = std::vector<uint8_t>;

// PSNR over B, G, R of two images with 3 or 4 bytes per pixel.
double psnr(const Image& a, int a_bpp, const Image& b, int b_bpp, int pixels) {
  // Both images must hold at least pixels times their bytes per pixel. A fourth byte is skipped,
  // so window contents (4 bytes) can be compared directly with a decoded picture (3 bytes).
  double sum = 0;
  for (int i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double d = double(a[size_t(i) * a_bpp + c]) - b[size_t(i) * b_bpp + c];
      sum += d * d;
    }
  }
  const double mse = sum / (3.0 * pixels);
  // Identical images would divide by zero, so they get 99, above every threshold used here. For
  // scale: all samples off by one give 48.1 dB, while 40, 35 and 30 dB stand for mean squared
  // errors of about 6.5, 21 and 65.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A B, G, R picture scaled with linear filtering, as the presenter scales.
Image scaled(const Image& bgr, int width, int height, int to_width, int to_height) {
  // Rows are tight on both sides, width x 3 bytes without padding, which is the layout psnr
  // expects.
  Image out(size_t(to_width) * to_height * 3);
  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, to_width, to_height,
                                   AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* src[1] = {bgr.data()};
  const int src_stride[1] = {width * 3};
  uint8_t* dst[1] = {out.data()};
  const int dst_stride[1] = {to_width * 3};
  sws_scale(sws, src, src_stride, 0, height, dst, dst_stride);
  sws_freeContext(sws);
  return out;
}

// The fourth byte of a pixel is ignored. An empty image counts as not black, so a read that
// returned nothing cannot pass for a blank window.
bool all_black(const Image& bgrx) {
  for (size_t i = 0; i < bgrx.size(); i += 4) {
    if (bgrx[i] || bgrx[i + 1] || bgrx[i + 2]) return false;
  }
  return !bgrx.empty();
}

// Takes 64 bits although X window ids have 32, so that tests can also pass handles no X window can
// have, such as 1 << 40.
QcWindowHandle handle_of(uint64_t window) {
  return reinterpret_cast<QcWindowHandle>(window);
}

class X11WindowDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    // The value is copied before setenv, which may invalidate getenv's pointer. Empty stands for
    // "not set" and makes TearDown remove the variable.
    saved_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server_.display().c_str(), 1);
    ASSERT_TRUE(windows_.ok());
  }
  void TearDown() override {
    // Runs while the server is still up, since the members are destroyed only after TearDown.
    // Several tests destroy a window earlier than this, so a decoder must also survive being
    // released after its window has gone.
    for (WindowDecoder* object : opened_) release_window_decoder(object);
    if (saved_display_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved_display_.c_str(), 1);
    }
  }

  WindowDecoder* open(uint64_t window, int codec, int width, int height) {
    ::testing::internal::CaptureStdout();
    WindowDecoder* object = open_window_decoder(handle_of(window), codec, width, height);
    ::testing::internal::GetCapturedStdout();
    // Only successful opens are recorded. The decoders stay open until TearDown, so tests that
    // loop over cases gather several of them on the same server.
    if (object) opened_.push_back(object);
    return object;
  }

  // Decodes packets [first, last) and keeps the last delivered picture.
  void decode(WindowDecoder* object, const EncodedStream& stream, size_t first, size_t last,
              int bytes_per_pixel = 3, bool with_buffer = true) {
    // Sized from the stream and not from the decoder's opening size, and zeroed, so no picture of
    // an earlier call remains. A stream larger than the opening size therefore changes the size of
    // picture_ too.
    picture_.assign(size_t(stream.width) * stream.height * bytes_per_pixel, 0);
    for (size_t i = first; i < last && i < stream.packets.size(); ++i) {
      int32_t length = -1;
      // A fatal failure here returns from decode only; the calling test carries on with its next
      // statement.
      ASSERT_TRUE(window_decode(object, stream.packets[i].data(), int(stream.packets[i].size()),
                                with_buffer ? picture_.data() : nullptr, &length, bytes_per_pixel))
          << "packet " << i;
      // Keeps the last positive length, also across calls. A test that must prove a new delivery
      // has to reset it first, as the one with unusable packets does.
      if (length > 0) last_length_ = length;
    }
  }

  // The order matters: windows_ connects to the display of server_, so the server must be built
  // first, and it is destroyed after the connection.
  XvfbServer server_{"1600x900x24"};
  XWindows windows_{server_.display()};
  std::string saved_display_;
  std::vector<WindowDecoder*> opened_;
  Image picture_;
  int32_t last_length_ = 0;
};

TEST_F(X11WindowDecoderTest, PicturesFillTheDefaultRegionWhateverTheWindowSize) {
  for (int codec : {0, 1}) {
    SCOPED_TRACE(codec);
    // Larger than the default region of 1280 x 720 in both directions, which leaves a strip of 120
    // columns on the right and one of 80 rows below that must stay black.
    const uint32_t window = windows_.create(0, 0, 1400, 800);
    const EncodedStream stream = encode_stream(codec, 320, 180, 8);
    WindowDecoder* object = open(window, codec, 320, 180);
    ASSERT_NE(object, nullptr);
    decode(object, stream, 0, stream.packets.size());
    EXPECT_EQ(last_length_, 320 * 180 * 3);

    const Image shown = windows_.read(window, 0, 0, 1280, 720);
    ASSERT_EQ(shown.size(), 1280u * 720 * 4);
    // The picture is enlarged four times in each direction by two separate scaling runs, so 30 dB
    // is asked for and not equality.
    EXPECT_GT(psnr(shown, 4, scaled(picture_, 320, 180, 1280, 720), 3, 1280 * 720), 30);
    EXPECT_TRUE(all_black(windows_.read(window, 1280, 0, 120, 800)));
    EXPECT_TRUE(all_black(windows_.read(window, 0, 720, 1400, 80)));
    windows_.destroy(window);
  }
}

TEST_F(X11WindowDecoderTest, MovedRegionShowsTheNextPictureScaledIntoIt) {
  const uint32_t window = windows_.create(0, 0, 1280, 720);
  const EncodedStream stream = encode_stream(0, 640, 360, 6);
  WindowDecoder* object = open(window, 0, 640, 360);
  ASSERT_NE(object, nullptr);
  // These pictures go to the default region and fill the window. Without the remap below, their
  // remains around the new region would fail the black checks.
  decode(object, stream, 0, 3);
  window_change_render_region(object, 100, 50, 320, 180);
  windows_.remap(window);  // start from a black window
  decode(object, stream, 3, 6);
  const Image region = windows_.read(window, 100, 50, 320, 180);
  EXPECT_GT(psnr(region, 4, scaled(picture_, 640, 360, 320, 180), 3, 320 * 180), 30);
  EXPECT_TRUE(all_black(windows_.read(window, 0, 0, 100, 720)));
  // The region ends at column 100 + 320 = 420, and the remaining 1280 - 420 = 860 columns must be
  // untouched.
  EXPECT_TRUE(all_black(windows_.read(window, 420, 0, 860, 720)));
}

TEST_F(X11WindowDecoderTest, RefreshRedrawsTheLastPictureAfterTheWindowLostIt) {
  const uint32_t window = windows_.create(0, 0, 1280, 720);
  const EncodedStream stream = encode_stream(0, 1280, 720, 4);
  WindowDecoder* object = open(window, 0, 1280, 720);
  ASSERT_NE(object, nullptr);
  decode(object, stream, 0, stream.packets.size());
  const Image before = windows_.read(window, 0, 0, 1280, 720);
  // The stream has the size of the default region, so nothing is scaled and a stricter limit than
  // the scaling tests' 30 dB holds.
  EXPECT_GT(psnr(before, 4, picture_, 3, 1280 * 720), 35);

  windows_.remap(window);
  EXPECT_TRUE(all_black(windows_.read(window, 0, 0, 1280, 720)));
  EXPECT_EQ(window_refresh(object), 0);
  // Exact equality is possible because the refresh draws the same picture into the same region
  // again.
  EXPECT_EQ(windows_.read(window, 0, 0, 1280, 720), before);
}

TEST_F(X11WindowDecoderTest, NullBufferPresentsAndDeliversNothing) {
  const uint32_t window = windows_.create(0, 0, 1280, 720);
  const EncodedStream stream = encode_stream(1, 320, 180, 3);
  WindowDecoder* object = open(window, 1, 320, 180);
  ASSERT_NE(object, nullptr);
  for (const auto& packet : stream.packets) {
    // Starts at -1 so that the 0 expected below proves the call wrote the length, even without a
    // buffer.
    int32_t length = -1;
    ASSERT_TRUE(window_decode(object, packet.data(), int(packet.size()), nullptr, &length, 3));
    EXPECT_EQ(length, 0);
  }
  EXPECT_FALSE(all_black(windows_.read(window, 0, 0, 1280, 720)));
}

TEST_F(X11WindowDecoderTest, Rgba32DeliversBgraAtTheOpeningSize) {
  const uint32_t window = windows_.create(0, 0, 1280, 720);
  const EncodedStream stream = encode_stream(0, 320, 180, 3);
  WindowDecoder* bgr = open(window, 0, 320, 180);
  // A second decoder on the same window: each has its own decoding state, so both can take the
  // stream from its first packet.
  WindowDecoder* bgra = open(window, 0, 320, 180);
  ASSERT_NE(bgr, nullptr);
  ASSERT_NE(bgra, nullptr);
  decode(bgr, stream, 0, stream.packets.size(), 3);
  // A copy, since the next decode call overwrites picture_.
  const Image three = picture_;
  decode(bgra, stream, 0, stream.packets.size(), 4);
  EXPECT_EQ(last_length_, 320 * 180 * 4);
  // The fourth byte of each pixel, at 3, 7, 11 and so on, must be opaque alpha.
  for (size_t i = 3; i < picture_.size(); i += 4) ASSERT_EQ(picture_[i], 255);
  EXPECT_GT(psnr(picture_, 4, three, 3, 320 * 180), 45);
  // One decoder asked for both layouts gets each in its own size.
  int32_t length = 0;
  const EncodedStream again = encode_stream(0, 320, 180, 2);
  WindowDecoder* both = open(window, 0, 320, 180);
  ASSERT_NE(both, nullptr);
  // Room for the larger layout, 320 x 180 x 4 = 230400 bytes, and 16 marker bytes behind it. The
  // first marker must survive both calls; the second picture needs only 172800 bytes.
  Image buffer(320 * 180 * 4 + 16, 0xAB);
  ASSERT_TRUE(window_decode(both, again.packets[0].data(), int(again.packets[0].size()),
                            buffer.data(), &length, 4));
  ASSERT_TRUE(window_decode(both, again.packets[1].data(), int(again.packets[1].size()),
                            buffer.data(), &length, 3));
  EXPECT_EQ(length, 320 * 180 * 3);
  EXPECT_EQ(buffer[320 * 180 * 4], 0xAB);
}

// swscale writes tight rows in blocks of 16 pixels: widths past a multiple of
// 16 must still fill every byte of the picture and nothing behind it. Two
// decodes into buffers filled differently agree only if every byte is written.
TEST_F(X11WindowDecoderTest, DownloadStaysInsideTheBufferForEveryWidth) {
  const uint32_t window = windows_.create(0, 0, 640, 360);
  // None is a multiple of 16: the last block of a row has 8, 8, 14 and 10 pixels that belong to
  // the picture, and the rest of the block would fall outside it.
  for (const int width : {200, 216, 222, 330}) {
    const EncodedStream stream = encode_stream(0, width, 64, 2);
    for (const int bytes_per_pixel : {3, 4}) {
      const size_t size = size_t(width) * 64 * bytes_per_pixel;
      std::vector<std::vector<uint8_t>> pictures;
      for (const uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
        // Each fill gets a new decoder, so both runs start from the same state and the old buffer
        // contents are the only difference.
        WindowDecoder* object = open(window, 0, width, 64);
        ASSERT_NE(object, nullptr);
        qc_test::GuardedBuffer buffer(size, fill);
        int32_t length = -1;
        for (const auto& packet : stream.packets) {
          ASSERT_TRUE(window_decode(object, packet.data(), int(packet.size()), buffer.data(),
                                    &length, bytes_per_pixel));
        }
        EXPECT_EQ(length, int32_t(size)) << width;
        EXPECT_TRUE(buffer.guard_intact()) << width << " x" << bytes_per_pixel;
        // Copied out because the guarded buffer ends with this pass of the loop.
        pictures.emplace_back(buffer.data(), buffer.data() + size);
      }
      // A byte that was not written would be 0x00 in the first picture and 0xFF in the second.
      EXPECT_TRUE(pictures[0] == pictures[1]) << width << " x" << bytes_per_pixel;
    }
  }
}

// The download follows the stream's colour description as the ffmpeg tool
// does: full range and BT.709 included, untagged streams as BT.601 limited
// range. The tool converts from NV12 too, as the download delivers it
// (swscale upsamples NV12 chroma otherwise than 4:2:0 planes).
TEST_F(X11WindowDecoderTest, DownloadFollowsTheStreamsMatrixAndRange) {
  struct Case {
    int codec;
    AVColorSpace matrix;
    AVColorRange range;
  };
  const Case cases[] = {
      {0, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED},
      {0, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},
      {0, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
      {1, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG},
      {1, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
  };
  const uint32_t window = windows_.create(0, 0, 640, 360);
  // The settings below leave width and height at their defaults, so these two numbers must agree
  // with them; otherwise the check of the referee's size fails.
  const int width = 320, height = 240;
  const size_t size = size_t(width) * height * 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.codec == 0 ? "h264 " : "hevc ") << av_color_space_name(c.matrix) << " "
                 << av_color_range_name(c.range));
    qc_test::VideoSettings settings;
    settings.encoder = c.codec == 0 ? "libx264" : "libx265";
    settings.frames = 2;
    settings.colorspace = c.matrix;
    settings.color_range = c.range;
    const EncodedStream stream{width, height, qc_test::encode_video(settings)};
    std::vector<uint8_t> whole;
    for (const auto& packet : stream.packets)
      whole.insert(whole.end(), packet.begin(), packet.end());
    const Image referee =
        qc_test::decode_stream_through(whole, c.codec == 0 ? "h264" : "hevc", "nv12", "bgr24");
    ASSERT_EQ(referee.size(), stream.packets.size() * size);

    WindowDecoder* object = open(window, c.codec, width, height);
    ASSERT_NE(object, nullptr);
    decode(object, stream, 0, stream.packets.size());
    ASSERT_EQ(last_length_, int32_t(size));
    // The referee holds two pictures of 230400 bytes, one after the other. The one starting at
    // size is the second, and that is what decode leaves in picture_. No sample may differ by more
    // than two levels.
    EXPECT_LE(qc_test::largest_difference(picture_.data(), &referee[size], size), 2);
  }
}

// The last picture of a stream as the plain decoder gives it, B, G, R.
Image plain_picture(int codec, const EncodedStream& stream) {
  VideoDecoder* plain = open_video_decoder(0, codec, 1, stream.width, stream.height);
  Image out(size_t(stream.width) * stream.height * 3);
  // Each picture overwrites the one before it in out, so the last delivered one is returned.
  for (const auto& packet : stream.packets) {
    int32_t length = 0;
    EXPECT_TRUE(video_decode(plain, packet.data(), int(packet.size()), out.data(), &length, 3));
  }
  release_video_decoder(plain);
  return out;
}

// The last picture of an H.264 stream decoded by libavcodec alone, turned
// into B, G, R, A by a single-thread swscale with the presenter's filter.
Image reference_bgra(const EncodedStream& stream) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  CodecContextPtr context(avcodec_alloc_context3(codec));
  EXPECT_EQ(avcodec_open2(context.get(), codec, nullptr), 0);
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  for (const auto& bytes : stream.packets) {
    // The packet only borrows the bytes, and the stream outlives the loop. The cast is needed
    // because AVPacket's data pointer is not const.
    packet->data = const_cast<uint8_t*>(bytes.data());
    packet->size = int(bytes.size());
    EXPECT_EQ(avcodec_send_packet(context.get(), packet.get()), 0);
    // Receiving first drops what the frame held, so the last packet must yield a picture for the
    // conversion below to have one.
    avcodec_receive_frame(context.get(), frame.get());
  }
  // Rows with room for swscale's 16-pixel blocks, so that every pixel is written.
  const size_t row = size_t(stream.width) * 4, roomy_row = row + 256;
  Image roomy(roomy_row * (stream.height + 1));
  SwsContext* sws =
      sws_getContext(stream.width, stream.height, AV_PIX_FMT_YUV420P, stream.width, stream.height,
                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  uint8_t* planes[1] = {roomy.data()};
  const int strides[1] = {int(roomy_row)};
  sws_scale(sws, frame->data, frame->linesize, 0, stream.height, planes, strides);
  sws_freeContext(sws);
  Image out(row * stream.height);
  for (int y = 0; y < stream.height; ++y) {
    std::memcpy(&out[y * row], &roomy[y * roomy_row], row);
  }
  return out;
}

// A picture drawn one to one (on the stretch's slice threads, sent from the
// shared back buffer) shows exactly the single-thread conversion's pixels.
TEST_F(X11WindowDecoderTest, OneToOnePresentShowsTheSingleThreadPixels) {
  // The second size is no multiple of 16 in either direction (642 = 40 x 16 + 2, 362 = 22 x 16 +
  // 10), so it also covers partial blocks at the edges.
  for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{642, 362}}) {
    SCOPED_TRACE(width);
    const uint32_t window = windows_.create(0, 0, width, height);
    const EncodedStream stream = encode_stream(0, width, height, 3);
    WindowDecoder* object = open(window, 0, width, height);
    ASSERT_NE(object, nullptr);
    // The default region would scale 642 x 362 up to 1280 x 720; with a region of the picture's
    // own size the pixels can be compared one by one.
    window_change_render_region(object, 0, 0, width, height);
    decode(object, stream, 0, stream.packets.size());
    const Image shown = windows_.read(window, 0, 0, width, height);
    const Image want = reference_bgra(stream);
    ASSERT_EQ(shown.size(), want.size());
    EXPECT_TRUE(qc_test::same_picture(want.data(), shown.data(), width, height, width * 4, 4,
                                      "window against one thread", 3));
    windows_.destroy(window);
  }
}

// A peer that raises its resolution: the window goes on showing every
// picture at its own size (the back buffer grows with it), while the caller's
// buffer, sized for the opening size, is left alone (length 0) until the
// pictures fit it again.
TEST_F(X11WindowDecoderTest, LargerPicturesAreShownAndNotDelivered) {
  struct Case {
    int codec, width, height;
  };
  // The first case is only two columns wider than the opening size, 173880 bytes against 172800:
  // even a small excess must keep the picture out of the caller's buffer.
  for (const Case& c : {Case{0, 322, 180}, Case{0, 640, 360}, Case{1, 640, 360}}) {
    SCOPED_TRACE(std::to_string(c.codec) + " " + std::to_string(c.width));
    const uint32_t window = windows_.create(0, 0, 700, 400);
    const EncodedStream opening = encode_stream(c.codec, 320, 180, 3);
    const EncodedStream larger = encode_stream(c.codec, c.width, c.height, 3);
    WindowDecoder* object = open(window, c.codec, 320, 180);
    ASSERT_NE(object, nullptr);
    // Set to the larger size from the start, so the larger pictures are drawn unscaled and the
    // opening ones are stretched.
    window_change_render_region(object, 0, 0, c.width, c.height);
    decode(object, opening, 0, opening.packets.size());
    EXPECT_EQ(last_length_, 320 * 180 * 3);

    // Cleared so that the check after the loop shows that an undelivered picture records no error.
    record_last_error(0);
    // A buffer of its own, since decode would enlarge picture_ to the stream's size. The pattern
    // reveals any write, including a partial one.
    Image buffer(320 * 180 * 3, 0xAB);
    for (const auto& packet : larger.packets) {
      int32_t length = -1;
      ASSERT_TRUE(
          window_decode(object, packet.data(), int(packet.size()), buffer.data(), &length, 3));
      // The call succeeds and reports 0; a picture too large for the buffer is not a refused
      // packet.
      EXPECT_EQ(length, 0);
    }
    EXPECT_EQ(buffer, Image(320 * 180 * 3, 0xAB));
    EXPECT_EQ(last_error(), 0);
    // Drawn one to one: as close to the plain decoder's picture as its
    // bilinear conversion is to the bicubic one.
    const Image shown = windows_.read(window, 0, 0, c.width, c.height);
    EXPECT_GT(psnr(shown, 4, plain_picture(c.codec, larger), 3, c.width * c.height), 40);

    // Back to the opening size: delivered again, and shown scaled up.
    decode(object, opening, 0, opening.packets.size());
    EXPECT_EQ(last_length_, 320 * 180 * 3);
    const Image again = windows_.read(window, 0, 0, c.width, c.height);
    EXPECT_GT(psnr(again, 4, scaled(picture_, 320, 180, c.width, c.height), 3, c.width * c.height),
              30);
    windows_.destroy(window);
  }
}

TEST_F(X11WindowDecoderTest, WindowChangeWaitsForAKeyFrameAndResetsTheRegion) {
  for (int codec : {0, 1}) {
    SCOPED_TRACE(codec);
    const uint32_t first = windows_.create(0, 0, 640, 360);
    const uint32_t second = windows_.create(700, 0, 640, 360);
    // Pictures 0 and 6 are key pictures. The window changes after picture 2, so 3, 4 and 5 have to
    // be dropped and 6 is the first to show.
    const EncodedStream stream = encode_stream(codec, 320, 180, 10, {6});
    WindowDecoder* object = open(first, codec, 320, 180);
    ASSERT_NE(object, nullptr);
    // Differs from the default, so that the reset caused by the window change can be seen.
    window_change_render_region(object, 0, 0, 640, 360);
    decode(object, stream, 0, 3);

    ::testing::internal::CaptureStdout();
    window_change_window(object, handle_of(second));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(render_region(*object->host), (VideoRect{0, 0, 1280, 720}));
    for (size_t i = 3; i < 6; ++i) {
      // A packet dropped during the wait returns true and leaves the length untouched, unlike an
      // accepted packet without a picture, which sets 0. The odd start value tells the two apart.
      int32_t length = -7;
      ASSERT_TRUE(window_decode(object, stream.packets[i].data(), int(stream.packets[i].size()),
                                picture_.data(), &length, 3));
      EXPECT_EQ(length, -7) << "packet " << i << " should be dropped";
    }
    EXPECT_TRUE(all_black(windows_.read(second, 0, 0, 640, 360)));
    decode(object, stream, 6, 10);
    EXPECT_FALSE(object->key_frame_wait);
    EXPECT_EQ(last_length_, 320 * 180 * 3);
    // The region is (0, 0, 1280, 720) again: the 320 x 180 picture is
    // scaled 4x and the window shows its top-left quarter.
    const Image shown = windows_.read(second, 0, 0, 640, 360);
    const Image expected = scaled(picture_, 320, 180, 1280, 720);
    Image quarter;
    // One row of the scaled picture is 1280 x 3 = 3840 bytes, of which the first 1920 are its left
    // half. Taking that from the first 360 rows gives the quarter the window can show.
    for (int y = 0; y < 360; ++y) {
      quarter.insert(quarter.end(), expected.begin() + y * 1280 * 3,
                     expected.begin() + y * 1280 * 3 + 640 * 3);
    }
    EXPECT_GT(psnr(shown, 4, quarter, 3, 640 * 360), 30);
    windows_.destroy(first);
    windows_.destroy(second);
  }
}

// Access units that start with a delimiter, or whose start codes are three
// bytes long, end the wait at their key picture like any other.
TEST_F(X11WindowDecoderTest, WindowChangeResumesAtKeyFramesBehindDelimitersAndShortStartCodes) {
  struct Case {
    int codec;
    const char* args;
    bool three_byte_codes;
    int frames;
  };
  // With keyint=10 and scene cuts off, the key pictures are at 0, 10, 20 and 30, as far as the
  // stream reaches.
  const Case cases[] = {
      {0, "-c:v libx264 -bf 0 -x264-params keyint=10:scenecut=0:aud=1:log=-1", false, 40},
      {0, "-c:v libx264 -bf 0 -x264-params keyint=10:scenecut=0:log=-1", true, 40},
      {1,
       "-c:v libx265 -x265-params keyint=10:min-keyint=10:scenecut=0:bframes=0:aud=1:"
       "log-level=none",
       false, 30},
      {1,
       "-c:v libx265 -x265-params keyint=10:min-keyint=10:scenecut=0:bframes=0:"
       "log-level=none",
       true, 30},
  };
  const uint32_t first = windows_.create(0, 0, 160, 120);
  const uint32_t second = windows_.create(200, 0, 160, 120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto packets = qc_test::ffmpeg_tool_packets("160x120", c.frames, c.args, c.codec != 0);
    ASSERT_EQ(packets.size(), size_t(c.frames));
    for (auto& packet : packets) {
      if (c.three_byte_codes) packet = qc_test::with_start_codes(packet, c.codec != 0, 3);
    }
    WindowDecoder* object = open(first, c.codec, 160, 120);
    ASSERT_NE(object, nullptr);
    Image picture(160 * 120 * 3);
    int shown = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
      // Packet 5 lies in the middle of a group, so decoding cannot resume before packet 10.
      if (i == 5) {
        ::testing::internal::CaptureStdout();
        // Picks the window the decoder is not on, so the call is a real change.
        window_change_window(object, handle_of(object->host->window == first ? second : first));
        ::testing::internal::GetCapturedStdout();
      }
      // Zero here because a dropped packet leaves the length as it is, and the count below must
      // not take it for a picture.
      int32_t length = 0;
      ASSERT_TRUE(window_decode(object, packets[i].data(), int(packets[i].size()), picture.data(),
                                &length, 3))
          << "packet " << i;
      if (i >= 5 && length > 0) ++shown;
    }
    // From the key picture at 10 on, every picture is shown.
    EXPECT_EQ(shown, c.frames - 10);
  }
}

// Interlaced H.264 codes pictures in pairs of macroblock rows: a height that
// is no multiple of 32 is coded taller than it is shown, and the surfaces
// must hold the coded height.
TEST_F(X11WindowDecoderTest, InterlacedStreamsDecodeAtEveryHeight) {
  struct Case {
    const char* size;
    int width, height;
    const char* args;
  };
  // Rounded up to a multiple of 32, 240 is coded as 256 rows and 144 as 160, while 480 is 15 x 32
  // and needs no extra rows.
  const Case cases[] = {
      {"320x240", 320, 240, "-c:v libx264 -flags +ildct+ilme -x264-params log=-1"},
      {"176x144", 176, 144, "-c:v libx264 -flags +ildct+ilme -bf 2 -x264-params log=-1"},
      {"176x144", 176, 144, "-c:v libx264 -x264-params fake-interlaced=1:log=-1"},
      {"640x480", 640, 480, "-c:v libx264 -flags +ildct+ilme -x264-params log=-1"},
  };
  const uint32_t window = windows_.create(0, 0, 640, 480);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " " + c.args);
    const auto packets = qc_test::ffmpeg_tool_packets(c.size, 6, c.args, false);
    WindowDecoder* object = open(window, 0, c.width, c.height);
    ASSERT_NE(object, nullptr);
    Image picture(size_t(c.width) * c.height * 3);
    int delivered = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
      int32_t length = 0;
      EXPECT_TRUE(window_decode(object, packets[i].data(), int(packets[i].size()), picture.data(),
                                &length, 3))
          << "packet " << i;
      // Only a full picture of the shown size counts; the extra coded rows must not reach the
      // caller.
      if (length == c.width * c.height * 3) ++delivered;
    }
    // Four of six, because the encoder may reorder pictures and nothing flushes those still held
    // back after the last packet.
    EXPECT_GE(delivered, 4);
    EXPECT_FALSE(all_black(windows_.read(window, 0, 0, 640, 480)));
    // Blanks the window, so the next case cannot pass its check on this case's picture.
    windows_.remap(window);
  }
}

TEST_F(X11WindowDecoderTest, ParameterSetsAloneDeliverAndPresentNothing) {
  for (int codec : {0, 1}) {
    SCOPED_TRACE(codec);
    const uint32_t window = windows_.create(0, 0, 640, 360);
    const EncodedStream stream = encode_stream(codec, 320, 180, 2);
    // The first packet is parameter sets, then the IDR slice: cut before it.
    const auto& first = stream.packets[0];
    size_t cut = 0;
    NalUnitReader reader(first.data(), first.size(), codec != 0);
    NalUnit unit;
    // Stops at the first coded slice: type 5 is the IDR slice in H.264, and in HEVC the types
    // below 32 are slices while the parameter sets start at 32. A cut still at 0 means no slice
    // was found, which the assertion after the loop catches.
    while (cut == 0 && reader.next(&unit)) {
      if (codec == 0 ? unit.type == 5 : unit.type < 32) cut = unit.start;
    }
    ASSERT_GT(cut, 0u);
    WindowDecoder* object = open(window, codec, 320, 180);
    ASSERT_NE(object, nullptr);
    picture_.assign(320 * 180 * 3, 0);
    int32_t length = -1;
    EXPECT_TRUE(window_decode(object, first.data(), int(cut), picture_.data(), &length, 3));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(all_black(windows_.read(window, 0, 0, 640, 360)));
    // The slice comes without its parameter sets, so it decodes only if the decoder kept them from
    // the call before.
    ASSERT_TRUE(window_decode(object, first.data() + cut, int(first.size() - cut), picture_.data(),
                              &length, 3));
    EXPECT_EQ(length, 320 * 180 * 3);
    EXPECT_FALSE(all_black(windows_.read(window, 0, 0, 640, 360)));
    windows_.destroy(window);
  }
}

TEST_F(X11WindowDecoderTest, UnusablePacketsAreRefusedWithLengthZeroAndDecodingGoesOn) {
  const uint32_t window = windows_.create(0, 0, 640, 360);
  const EncodedStream stream = encode_stream(0, 320, 180, 4);
  WindowDecoder* object = open(window, 0, 320, 180);
  ASSERT_NE(object, nullptr);
  decode(object, stream, 0, 2);
  struct Case {
    const uint8_t* packet;
    int length;
  };
  // An empty packet without bytes would be FFmpeg's end of stream and stop
  // the decoder for good.
  for (const Case& c : {Case{nullptr, 0}, Case{nullptr, 10}, Case{stream.packets[2].data(), -1}}) {
    // Starts at -1 to show that a refusal writes 0 and does not leave the caller's value, as a
    // drop during the key frame wait does.
    int32_t length = -1;
    EXPECT_FALSE(window_decode(object, c.packet, c.length, picture_.data(), &length, 3));
    EXPECT_EQ(length, 0);
  }
  // The first decode call already stored this length, so without the reset the last check would
  // prove nothing.
  last_length_ = 0;
  // Packets 2 and 3 refer back to the pictures decoded before the refusals, so they also show that
  // the refused calls did not disturb the decoder's state.
  decode(object, stream, 2, 4);
  EXPECT_EQ(last_length_, 320 * 180 * 3);
}

TEST_F(X11WindowDecoderTest, DestroyedWindowLeavesDecodingWorking) {
  const uint32_t window = windows_.create(0, 0, 640, 360);
  const EncodedStream stream = encode_stream(0, 320, 180, 4);
  WindowDecoder* object = open(window, 0, 320, 180);
  ASSERT_NE(object, nullptr);
  decode(object, stream, 0, 2);
  // From here on the decoder draws to a window the server no longer has. Decoding must still
  // succeed and deliver, and a refresh must still return 0.
  windows_.destroy(window);
  decode(object, stream, 2, 4);
  EXPECT_EQ(last_length_, 320 * 180 * 3);
  EXPECT_EQ(window_refresh(object), 0);
}

TEST_F(X11WindowDecoderTest, FailedWindowChangeStopsDecodingUntilAGoodOne) {
  const uint32_t window = windows_.create(0, 0, 640, 360);
  const EncodedStream stream = encode_stream(0, 320, 180, 8, {4});
  WindowDecoder* object = open(window, 0, 320, 180);
  ASSERT_NE(object, nullptr);
  decode(object, stream, 0, 2);
  // The first value fits an X window id but names no window; the second does not fit into 32 bits,
  // and cutting it down would leave 0.
  for (uint64_t bad : {uint64_t(0x1FFFFFF0), uint64_t(1) << 40}) {
    window_change_window(object, handle_of(bad));
    EXPECT_EQ(last_error(), QC_ERROR_DEVICE_NOT_AVAILABLE);
    int32_t length = 0;
    // After a failed change the decoder has no window to show pictures in, so even a good packet
    // is refused with false, not silently dropped.
    EXPECT_FALSE(window_decode(object, stream.packets[2].data(), int(stream.packets[2].size()),
                               picture_.data(), &length, 3));
  }
  const uint32_t good = windows_.create(0, 400, 640, 360);
  ::testing::internal::CaptureStdout();
  window_change_window(object, handle_of(good));
  ::testing::internal::GetCapturedStdout();
  // Packet 3 is accepted but dropped, since the new window waits for a key picture; delivery
  // starts again with the one at 4.
  decode(object, stream, 3, 8);
  EXPECT_EQ(last_length_, 320 * 180 * 3);
  EXPECT_FALSE(all_black(windows_.read(good, 0, 0, 640, 360)));
}

TEST_F(X11WindowDecoderTest, OpeningFailsAsNotAvailableForABadWindowOrDisplay) {
  // An unrelated value is stored before each attempt, so the expected code must come from that
  // attempt and not from the one before.
  record_last_error(4242);
  EXPECT_EQ(open(0x1FFFFFF0, 0, 320, 180), nullptr);
  EXPECT_EQ(last_error(), QC_ERROR_DEVICE_NOT_AVAILABLE);
  record_last_error(4242);
  // The lower 32 bits alone, 0x200001, look like an ordinary window id. The handle must be refused
  // as a whole and not shortened to them.
  EXPECT_EQ(open(uint64_t(0x200001) | (uint64_t(1) << 32), 0, 320, 180), nullptr);
  EXPECT_EQ(last_error(), QC_ERROR_DEVICE_NOT_AVAILABLE);
  record_last_error(4242);
  const uint32_t window = windows_.create(0, 0, 64, 64);
  // No server listens there, so the display alone is the reason for the failure, the window itself
  // being valid. TearDown restores the variable.
  setenv("DISPLAY", ":9999", 1);
  EXPECT_EQ(open(window, 0, 320, 180), nullptr);
  EXPECT_EQ(last_error(), QC_ERROR_DEVICE_NOT_AVAILABLE);
}

TEST_F(X11WindowDecoderTest, PoolRotatesThroughItsSurfacesAndFailsWhenAllAreHeld) {
  const uint32_t window = windows_.create(0, 0, 640, 360);
  const EncodedStream stream = encode_stream(0, 320, 180, 30);
  WindowDecoder* object = open(window, 0, 320, 180);
  ASSERT_NE(object, nullptr);
  decode(object, stream, 0, stream.packets.size());
  // Refers to the state of the current pool. A window change replaces that state, so the reference
  // must not be used across one.
  const AcceleratorState& c = *object->host->context;
  EXPECT_GE(c.surface_age, 30u);  // every picture took a new surface

  // Hold every free surface, as a decoder that keeps pictures would.
  FfmpegLogCapture log;
  AVCodecContext* context = object->codec_context.get();
  std::vector<FramePtr> held;
  // Takes surfaces through the callback libavcodec itself uses, until the pool refuses. The limit
  // on held ends the loop if the pool never does.
  for (;;) {
    FramePtr frame(av_frame_alloc());
    // The pool serves only the format it was set up for; any other would fail with EINVAL and not
    // with the ENOMEM this loop waits for.
    frame->format = context->pix_fmt;
    frame->width = 320;
    frame->height = 180;
    const int result = context->get_buffer2(context, frame.get(), 0);
    if (result < 0) {
      EXPECT_EQ(result, AVERROR(ENOMEM));
      break;
    }
    ASSERT_NE(frame->data[0], nullptr);
    held.push_back(std::move(frame));
    ASSERT_LE(held.size(), 20u);
  }
  // Counted in the pool and not through held, because the decoder may still keep some surfaces as
  // reference pictures. Both kinds together must make up all 20.
  uint32_t in_use = 0;
  for (uint32_t i = 0; i < c.count; ++i) in_use += c.surface_infos[i].in_use;
  EXPECT_EQ(in_use, 20u);
  EXPECT_EQ(log.own_lines(), std::vector<std::string>{"No free DXVA2 surface!\n"});
  // A picture that gets no surface is not delivered, and nothing breaks.
  int32_t length = -1;
  const EncodedStream more = encode_stream(0, 320, 180, 2);
  // The result is left open on purpose of the check that follows: with no surface free this packet
  // cannot be decoded, and what matters is that decoding works again afterwards.
  window_decode(object, more.packets[0].data(), int(more.packets[0].size()), picture_.data(),
                &length, 3);
  // Dropping the frames returns their surfaces to the pool. The stream is then decoded from its
  // first packet, a key picture, so it needs nothing from the failed attempt.
  held.clear();
  decode(object, more, 0, 2);
  EXPECT_EQ(last_length_, 320 * 180 * 3);
}

TEST_F(X11WindowDecoderTest, RefreshFromAnotherThreadWhileDecoding) {
  const uint32_t window = windows_.create(0, 0, 640, 360);
  const EncodedStream stream = encode_stream(0, 320, 180, 24);
  WindowDecoder* object = open(window, 0, 320, 180);
  ASSERT_NE(object, nullptr);
  window_change_render_region(object, 0, 0, 640, 360);
  std::atomic<bool> done{false};
  std::atomic<int> refreshes{0};
  // No fatal assertion may stand in this function between here and the join: returning with the
  // thread still joinable would end the program. One inside decode leaves only decode, so the join
  // is still reached.
  std::thread painter([&] {
    while (!done.load()) {
      window_refresh(object);
      refreshes.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  decode(object, stream, 0, 12);
  // Changes the region while the painter may be in the middle of a refresh, so decoding,
  // refreshing and moving the region all overlap.
  window_change_render_region(object, 0, 0, 320, 180);
  decode(object, stream, 12, stream.packets.size());
  done = true;
  painter.join();
  EXPECT_GT(refreshes.load(), 0);
  // With the painter gone, this draws the last picture into the final region once more, so the
  // window's content no longer depends on how the threads interleaved.
  window_refresh(object);
  const Image shown = windows_.read(window, 0, 0, 320, 180);
  // The final region has the picture's own size, hence the limit for unscaled drawing. Whatever
  // the former 640 x 360 region left outside it is not read.
  EXPECT_GT(psnr(shown, 4, picture_, 3, 320 * 180), 35);
}

}  // namespace
}  // namespace qc::test

namespace qc::test {
namespace {

// Without MIT-SHM the device puts the picture with PutImage, in bands that
// fit the server's request size.
TEST(X11WindowDecoderWithoutShm, PresentsWithPutImage) {
  // A picture here is 1280 x 720 x 4 = 3686400 bytes, while the 16-bit length field of a core X
  // request covers at most 262140, which is why a single plain request cannot carry it.
  XvfbServer server("1280x720x24", {"-extension", "MIT-SHM"});
  ASSERT_TRUE(server.ok());
  // This test has no fixture, so it saves and restores DISPLAY and releases the decoder itself.
  const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", server.display().c_str(), 1);
  XWindows windows(server.display());
  const uint32_t window = windows.create(0, 0, 1280, 720);
  const EncodedStream stream = encode_stream(0, 1280, 720, 2);
  ::testing::internal::CaptureStdout();
  WindowDecoder* object = open_window_decoder(handle_of(window), 0, 1280, 720);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(object, nullptr);
  Image picture(1280 * 720 * 3);
  for (const auto& packet : stream.packets) {
    int32_t length = 0;
    ASSERT_TRUE(
        window_decode(object, packet.data(), int(packet.size()), picture.data(), &length, 3));
    EXPECT_EQ(length, 1280 * 720 * 3);
  }
  EXPECT_GT(psnr(windows.read(window, 0, 0, 1280, 720), 4, picture, 3, 1280 * 720), 35);
  // Released by hand before the function ends, while the connection and the server, destroyed in
  // that order, still exist.
  release_window_decoder(object);
  if (saved.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", saved.c_str(), 1);
  }
}

}  // namespace
}  // namespace qc::test
