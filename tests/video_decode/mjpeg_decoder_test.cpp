// The MJPEG decoder on JPEG images made by FFmpeg's MJPEG encoder.
#include "video_decode/mjpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quelmo_codecs.h"
#include "support/ffmpeg_referee.h"
#include "support/guarded_buffer.h"
#include "support/picture_compare.h"
#include "support/video_streams.h"

namespace {

using qc_test::Bytes;
using qc_test::GuardedBuffer;

struct Decoder {
  QcMJpegDecoder* handle;
  explicit Decoder(QcMJpegDecoder* h) : handle(h) {}
  ~Decoder() { CloseMJpegDecoder(handle); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

QcBool decode_rgba(QcMJpegDecoder* decoder, const Bytes& jpeg, uint8_t* colour, uint8_t* i420,
                   QcBool ignored = 0) {
  return DecodeMJpegToRGBA32(decoder, jpeg.data(), static_cast<int32_t>(jpeg.size()), ignored,
                             colour, i420);
}

// The I420 picture FFmpeg's own planes give: 4:2:0 copied, 4:2:2 from the
// even chroma rows.
Bytes expected_i420(const qc_test::Planes& planes) {
  const size_t w = static_cast<size_t>(planes.width), h = static_cast<size_t>(planes.height);
  Bytes out(w * h * 3 / 2);
  std::memcpy(out.data(), planes.plane[0].data(), w * h);
  const size_t step = planes.plane_height[1] == planes.height ? 2 : 1;
  for (int p = 1; p < 3; ++p) {
    uint8_t* dst = out.data() + (p == 1 ? w * h : w * h * 5 / 4);
    for (size_t row = 0; row < h / 2; ++row) {
      std::memcpy(dst + row * (w / 2), planes.plane[p].data() + row * step * (w / 2), w / 2);
    }
  }
  return out;
}

struct LayoutCase {
  AVPixelFormat format;
  const char* name;
  bool i420;  // an I420 output is written
};

const LayoutCase kLayouts[] = {
    {AV_PIX_FMT_YUVJ420P, "4:2:0", true},
    {AV_PIX_FMT_YUVJ422P, "4:2:2", true},
    {AV_PIX_FMT_YUVJ444P, "4:4:4", false},
    // Limited-range images come out as the plain formats, same planes.
    {AV_PIX_FMT_YUV420P, "4:2:0 limited range", true},
    {AV_PIX_FMT_YUV422P, "4:2:2 limited range", true},
};

// Both outputs of DecodeMJpegToRGBA32 against FFmpeg driven directly, for
// each chroma layout, at a width whose rows FFmpeg pads (1000 gives 1024)
// and one it does not; the decoder is opened at another size.
TEST(MJpegDecode, ColourAndI420OutputsForEachChromaLayout) {
  for (const LayoutCase& layout : kLayouts) {
    for (auto [width, height] : {std::pair{640, 480}, {1000, 200}}) {
      SCOPED_TRACE(testing::Message() << layout.name << " " << width << "x" << height);
      const Bytes jpeg = qc_test::encode_jpeg(width, height, layout.format);
      const qc_test::Planes reference = qc_test::reference_decode_jpeg(jpeg);
      ASSERT_EQ(reference.format, layout.format);
      const size_t pixels = static_cast<size_t>(width) * height;

      Decoder decoder(OpenMJpegDecoder(1280, 720, 0, 0));
      ASSERT_NE(decoder.handle, nullptr);
      GuardedBuffer colour(pixels * 4), i420(pixels * 3 / 2);
      for (QcBool ignored : {0, 1}) {  // the bool argument changes nothing
        colour.refill();
        i420.refill();
        ASSERT_TRUE(decode_rgba(decoder.handle, jpeg, colour.data(), i420.data(), ignored));
        EXPECT_TRUE(colour.guard_intact());
        EXPECT_TRUE(i420.guard_intact());
        const Bytes expected = qc_test::reference_packed(reference, true);
        EXPECT_LE(qc_test::largest_difference(colour.data(), expected.data(), expected.size()), 1);
        // B, G, R, A order and the right range, against the source picture.
        const Bytes source = qc_test::make_bgr24_picture(width, height, 0);
        EXPECT_GT(qc_test::psnr_bgra_against_bgr(colour.data(), source.data(), pixels), 28.0);
        if (layout.i420) {
          const Bytes want = expected_i420(reference);
          EXPECT_EQ(0, std::memcmp(i420.data(), want.data(), want.size()));
        } else {
          EXPECT_TRUE(i420.untouched());
        }
      }
    }
  }
}

TEST(MJpegDecode, PaddedRowsGoThroughThePlaneCopy) {
  for (AVPixelFormat format : {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P}) {
    for (int width : {1000, 640}) {
      SCOPED_TRACE(testing::Message() << width << " format " << format);
      const Bytes jpeg = qc_test::encode_jpeg(width, 64, format);
      qc::MjpegDecoder* object = qc::open_mjpeg_decoder(width, 64);
      ASSERT_NE(object, nullptr);
      Bytes i420(static_cast<size_t>(width) * 64 * 3 / 2);
      EXPECT_TRUE(qc::mjpeg_decode(object, jpeg.data(), static_cast<int>(jpeg.size()), nullptr, 4,
                                   i420.data()));
      EXPECT_EQ(object->planes_made, width == 1000) << object->working_frame->linesize[0];
      EXPECT_EQ(i420, expected_i420(qc_test::reference_decode_jpeg(jpeg)));
      qc::release_mjpeg_decoder(object);
    }
  }
}

TEST(MJpegDecode, EachOutputIsWrittenOnlyWhenGiven) {
  const int width = 320, height = 240;
  const size_t pixels = static_cast<size_t>(width) * height;
  const Bytes jpeg = qc_test::encode_jpeg(width, height, AV_PIX_FMT_YUVJ422P);
  const qc_test::Planes reference = qc_test::reference_decode_jpeg(jpeg);
  Decoder decoder(OpenMJpegDecoder(width, height, 1, 1));
  GuardedBuffer colour(pixels * 4), i420(pixels * 3 / 2);

  ASSERT_TRUE(decode_rgba(decoder.handle, jpeg, nullptr, i420.data()));
  EXPECT_TRUE(
      qc_test::same_i420(expected_i420(reference).data(), i420.data(), width, height, "I420"));
  EXPECT_TRUE(i420.guard_intact());

  i420.refill();
  ASSERT_TRUE(decode_rgba(decoder.handle, jpeg, nullptr, nullptr));
  ASSERT_TRUE(
      DecodeMJpegToRGB(decoder.handle, jpeg.data(), static_cast<int32_t>(jpeg.size()), nullptr));

  // Three bytes per pixel, B, G, R, from the same handle after four-byte calls.
  GuardedBuffer bgr(pixels * 3);
  ASSERT_TRUE(
      DecodeMJpegToRGB(decoder.handle, jpeg.data(), static_cast<int32_t>(jpeg.size()), bgr.data()));
  EXPECT_TRUE(bgr.guard_intact());
  const Bytes expected = qc_test::reference_packed(reference, false);
  EXPECT_TRUE(
      qc_test::same_picture(expected.data(), bgr.data(), width, height, width * 3, 3, "BGR"));
  ASSERT_TRUE(decode_rgba(decoder.handle, jpeg, colour.data(), nullptr));
  EXPECT_TRUE(qc_test::same_picture(qc_test::reference_packed(reference, true).data(),
                                    colour.data(), width, height, width * 4, 4, "BGRA"));
  EXPECT_TRUE(colour.guard_intact());
}

// One decoder serves one camera: a later image of another size or chroma
// layout is refused, so buffers sized for the first picture stay safe.
TEST(MJpegDecode, RefusesPicturesUnlikeTheFirst) {
  const Bytes first = qc_test::encode_jpeg(320, 240, AV_PIX_FMT_YUVJ420P);
  const Bytes same = qc_test::encode_jpeg(320, 240, AV_PIX_FMT_YUVJ420P);
  const Bytes larger = qc_test::encode_jpeg(640, 480, AV_PIX_FMT_YUVJ420P);
  const Bytes smaller = qc_test::encode_jpeg(160, 120, AV_PIX_FMT_YUVJ420P);
  const Bytes other_layout = qc_test::encode_jpeg(320, 240, AV_PIX_FMT_YUVJ422P);
  Decoder decoder(OpenMJpegDecoder(320, 240, 0, 0));
  GuardedBuffer colour(320 * 240 * 4), i420(320 * 240 * 3 / 2);
  ASSERT_TRUE(decode_rgba(decoder.handle, first, colour.data(), i420.data()));
  for (const Bytes* unlike : {&larger, &smaller, &other_layout}) {
    colour.refill();
    i420.refill();
    EXPECT_FALSE(decode_rgba(decoder.handle, *unlike, colour.data(), i420.data()));
    EXPECT_TRUE(colour.untouched());
    EXPECT_TRUE(i420.untouched());
  }
  EXPECT_TRUE(decode_rgba(decoder.handle, same, colour.data(), i420.data()));
}

// The stream decides the picture size, so the decoder caps it: a first
// picture above QC_MJPEG_MAX_PICTURE_PIXELS is refused with nothing written
// and does not become the first picture; one at the cap decodes at its own
// size.
TEST(MJpegDecode, PicturesAboveTheCapAreRefused) {
  const int at_cap = 4096;  // 4096 x 4096 is the cap
  static_assert(QC_MJPEG_MAX_PICTURE_PIXELS == 4096 * 4096);
  for (auto [width, height] : {std::pair{8000, 8000}, {4098, 4096}, {at_cap, 4098}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const Bytes huge = qc_test::encode_grey_jpeg(width, height);
    Decoder decoder(OpenMJpegDecoder(640, 480, 0, 0));
    // With no outputs nothing could be written; the image is still refused.
    ASSERT_FALSE(decode_rgba(decoder.handle, huge, nullptr, nullptr));
    GuardedBuffer colour(640 * 480 * 4), i420(640 * 480 * 3 / 2);
    EXPECT_FALSE(decode_rgba(decoder.handle, huge, colour.data(), i420.data()));
    EXPECT_FALSE(DecodeMJpegToRGB(decoder.handle, huge.data(), static_cast<int32_t>(huge.size()),
                                  colour.data()));
    EXPECT_TRUE(colour.untouched());
    EXPECT_TRUE(i420.untouched());
    // The camera's own pictures still decode, and fix the stream's size.
    const Bytes vga = qc_test::encode_jpeg(640, 480, AV_PIX_FMT_YUVJ420P);
    EXPECT_TRUE(decode_rgba(decoder.handle, vga, colour.data(), i420.data()));
    EXPECT_TRUE(colour.guard_intact());
  }
  const Bytes largest = qc_test::encode_grey_jpeg(at_cap, at_cap);
  const size_t pixels = static_cast<size_t>(QC_MJPEG_MAX_PICTURE_PIXELS);
  Decoder decoder(OpenMJpegDecoder(640, 480, 0, 0));
  GuardedBuffer colour(pixels * 3);
  ASSERT_TRUE(DecodeMJpegToRGB(decoder.handle, largest.data(), static_cast<int32_t>(largest.size()),
                               colour.data()));
  EXPECT_TRUE(colour.guard_intact());
  EXPECT_NEAR(colour.data()[pixels * 3 - 1], 128, 1);  // its last pixel written, mid-grey
}

#if !defined(_WIN32)
// The ffmpeg tool's conversion of camera-like JPEGs, full and limited range,
// is what the decoder gives (JPEG is BT.601; its range follows the format).
TEST(MJpegDecode, ColourMatchesTheFfmpegTool) {
  for (const char* pix_fmt : {"yuvj420p", "yuvj422p", "yuvj444p", "yuv420p", "yuv422p"}) {
    SCOPED_TRACE(pix_fmt);
    const Bytes jpeg = qc_test::ffmpeg_tool_jpeg("320x240", pix_fmt);
    const Bytes referee = qc_test::decode_stream(jpeg, "mjpeg", "bgr24");
    ASSERT_EQ(referee.size(), 320u * 240 * 3);
    Decoder decoder(OpenMJpegDecoder(320, 240, 0, 0));
    GuardedBuffer colour(referee.size());
    ASSERT_TRUE(DecodeMJpegToRGB(decoder.handle, jpeg.data(), static_cast<int32_t>(jpeg.size()),
                                 colour.data()));
    EXPECT_LE(qc_test::largest_difference(colour.data(), referee.data(), referee.size()), 1);
  }
}
#endif

TEST(MJpegDecode, OddSizesHaveNoI420Form) {
  const Bytes jpeg = qc_test::encode_jpeg(321, 241, AV_PIX_FMT_YUVJ420P);
  const size_t pixels = 321 * 241;
  Decoder decoder(OpenMJpegDecoder(321, 241, 0, 0));
  GuardedBuffer colour(pixels * 4), i420(pixels * 3 / 2);
  EXPECT_FALSE(decode_rgba(decoder.handle, jpeg, colour.data(), i420.data()));
  EXPECT_TRUE(colour.untouched());
  EXPECT_TRUE(i420.untouched());
  ASSERT_TRUE(decode_rgba(decoder.handle, jpeg, colour.data(), nullptr));
  EXPECT_TRUE(colour.guard_intact());
  const Bytes expected = qc_test::reference_packed(qc_test::reference_decode_jpeg(jpeg), true);
  EXPECT_LE(qc_test::largest_difference(colour.data(), expected.data(), expected.size()), 1);
}

// Damaged images, other data, bad lengths and pointers: false or a picture of
// the first one's size, never a write past the outputs.
TEST(MJpegDecode, BadInputNeverWritesPastTheOutputs) {
  const int width = 320, height = 240;
  const size_t pixels = static_cast<size_t>(width) * height;
  const Bytes jpeg = qc_test::encode_jpeg(width, height, AV_PIX_FMT_YUVJ420P);
  qc_test::VideoSettings h264;
  const Bytes h264_packet = qc_test::encode_video(h264)[0];

  std::vector<Bytes> inputs;
  inputs.emplace_back(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  inputs.emplace_back(jpeg.begin(), jpeg.begin() + 4);
  inputs.emplace_back(jpeg.begin() + 10, jpeg.end());
  Bytes flipped = jpeg;
  for (size_t at = 7; at < flipped.size(); at += 97) flipped[at] ^= 0x5A;
  inputs.push_back(flipped);
  inputs.push_back(Bytes(500, 0xFF));
  inputs.push_back(h264_packet);

  for (bool warmed : {false, true}) {
    SCOPED_TRACE(warmed ? "after a good image" : "as the first image");
    Decoder decoder(OpenMJpegDecoder(width, height, 0, 0));
    GuardedBuffer colour(pixels * 4), i420(pixels * 3 / 2);
    if (warmed) {
      ASSERT_TRUE(decode_rgba(decoder.handle, jpeg, colour.data(), i420.data()));
    }
    for (const Bytes& input : inputs) {
      decode_rgba(decoder.handle, input, colour.data(), i420.data());
      ASSERT_TRUE(colour.guard_intact());
      ASSERT_TRUE(i420.guard_intact());
    }
    colour.refill();
    EXPECT_FALSE(DecodeMJpegToRGBA32(decoder.handle, nullptr, 100, 0, colour.data(), nullptr));
    EXPECT_FALSE(DecodeMJpegToRGBA32(decoder.handle, jpeg.data(), 0, 0, colour.data(), nullptr));
    EXPECT_FALSE(DecodeMJpegToRGBA32(decoder.handle, jpeg.data(), -1, 0, colour.data(), nullptr));
    EXPECT_FALSE(DecodeMJpegToRGB(decoder.handle, nullptr, 100, colour.data()));
    EXPECT_TRUE(colour.untouched());
    // The decoder still takes good images.
    EXPECT_TRUE(decode_rgba(decoder.handle, jpeg, colour.data(), i420.data()));
  }
}

TEST(MJpegDecoder, OpenAndNullHandles) {
  for (auto [width, height] : {std::pair{0, 480}, {640, 0}, {-640, 480}}) {
    EXPECT_EQ(OpenMJpegDecoder(width, height, 0, 0), nullptr) << width << "x" << height;
  }
  uint8_t image[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  uint8_t out[16];
  EXPECT_FALSE(DecodeMJpegToRGB(nullptr, image, 4, out));
  EXPECT_FALSE(DecodeMJpegToRGBA32(nullptr, image, 4, 0, out, out));
  CloseMJpegDecoder(nullptr);
}

}  // namespace
