// The plain video decoder on real H.264 and HEVC streams.
#include "video_decode/video_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/ffmpeg_referee.h"
#include "support/guarded_buffer.h"
#include "support/video_streams.h"
#include "video_decode/handle/video_decoder_handle.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace {

using qc_test::Bytes;
using qc_test::GuardedBuffer;

constexpr int kCodecH264 = 0;
constexpr int kCodecHevc = 1;

const char* encoder_for(int codec) {
  return codec == kCodecH264 ? "libx264" : "libx265";
}

std::vector<Bytes> stream(int codec, int width = 320, int height = 240, int frames = 6) {
  qc_test::VideoSettings settings;
  settings.encoder = encoder_for(codec);
  settings.width = width;
  settings.height = height;
  settings.frames = frames;
  return qc_test::encode_video(settings);
}

// Streams are made once per test program: x265 is slow to start.
const std::vector<Bytes>& cached_stream(int codec) {
  static const std::vector<Bytes> h264 = stream(kCodecH264);
  static const std::vector<Bytes> hevc = stream(kCodecHevc);
  return codec == kCodecH264 ? h264 : hevc;
}

struct Decoder {
  QcVideoDecoder* handle;
  explicit Decoder(QcVideoDecoder* h) : handle(h) {}
  ~Decoder() { VideoDecoderClose(handle); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

QcBool decode(QcVideoDecoder* decoder, int bytes_per_pixel, const Bytes& packet, uint8_t* picture,
              int32_t* length) {
  const auto size = static_cast<int32_t>(packet.size());
  return bytes_per_pixel == 4 ? VideoDecodeToRGBA32(decoder, packet.data(), size, picture, length)
                              : VideoDecode(decoder, packet.data(), size, picture, length);
}

// The quadrant centres of make_bgr24_picture hold their colour, in B, G, R(,
// A) byte order.
void expect_known_colours(const uint8_t* picture, int width, int height, int bytes_per_pixel) {
  const int xs[2] = {width / 4, width * 3 / 4};
  const int ys[2] = {height / 8, height * 7 / 8};
  for (int q = 0; q < 4; ++q) {
    const qc_test::Bgr want = qc_test::quadrant_colour(q);
    const uint8_t* p = picture + (static_cast<size_t>(ys[q / 2]) * width + xs[q % 2]) *
                                     static_cast<size_t>(bytes_per_pixel);
    EXPECT_NEAR(p[0], want.b, 10) << "quadrant " << q;
    EXPECT_NEAR(p[1], want.g, 10) << "quadrant " << q;
    EXPECT_NEAR(p[2], want.r, 10) << "quadrant " << q;
    if (bytes_per_pixel == 4) {
      EXPECT_EQ(p[3], 255) << "quadrant " << q;
    }
  }
}

double picture_psnr(const uint8_t* picture, int bytes_per_pixel, const Bytes& source, int width,
                    int height) {
  const size_t pixels = static_cast<size_t>(width) * height;
  return bytes_per_pixel == 4 ? qc_test::psnr_bgra_against_bgr(picture, source.data(), pixels)
                              : qc_test::psnr(picture, source.data(), pixels * 3, 1, 1);
}

// Flat colour blocks and a smooth ramp at quality 18 come back at 39 to
// 44 dB (measured: 39.3 through this library's encoder, whose B, G, R to YUV
// scaler is bilinear; 43.6 through libx264 and libx265 driven directly),
// with swapped B and R bytes at about 6 dB. 32 dB leaves room for other
// encoder versions and still catches any wrong order, range or misplaced row.
constexpr double kMinPsnr = 32.0;

TEST(VideoDecoderOpen, DecoderTableByVendorAndCodec) {
  struct Case {
    int vendor, codec;
    const char* name;  // null: nothing is looked up
    bool device;       // a vendor device is needed
  };
  // Every build has the NVIDIA decoders (FFmpeg loads the driver when one
  // opens); Quick Sync only where FFmpeg was built with libmfx.
  const Case cases[] = {
      {0, kCodecH264, "h264", false},      {1, kCodecH264, "h264", false},
      {5, kCodecHevc, "hevc", false},      {0, 7, "hevc", false},
      {3, kCodecH264, "h264_qsv", true},   {3, kCodecHevc, "hevc_qsv", true},
      {2, kCodecH264, "h264_cuvid", true}, {2, kCodecHevc, "hevc_cuvid", true},
      {4, kCodecH264, nullptr, false},     {4, kCodecHevc, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vendor " << c.vendor << " codec " << c.codec);
    const AVCodec* found = qc::find_video_decoder(c.vendor, c.codec);
    if (!c.name || (c.vendor == 3 && !avcodec_find_decoder_by_name(c.name))) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->name, c.name);
    }
    Decoder decoder(VideoDecoderOpen2(nullptr, c.vendor, c.codec, 0, 320, 240, 1, 0));
    // This machine has neither an Intel nor an NVIDIA device: the vendor
    // decoders must not open (FFmpeg's Quick Sync decoder would, lazily).
    EXPECT_EQ(decoder.handle != nullptr, c.name && !c.device);
  }
}

TEST(VideoDecoderOpen, ShortFormIsTheSoftwareDecoderWithSliceThreads) {
  Decoder decoder(VideoDecoderOpen(kCodecH264, 3, 320, 240, 1, 0));
  ASSERT_NE(decoder.handle, nullptr);
  const auto* handle = reinterpret_cast<const qc::VideoDecoderHandle*>(decoder.handle);
  ASSERT_EQ(handle->kind, qc::VideoDecoderHandle::Kind::kPlain);
  const qc::VideoDecoder* object = handle->plain;
  EXPECT_STREQ(object->codec_context->codec->name, "h264");
  EXPECT_EQ(object->codec_context->thread_type, FF_THREAD_SLICE);

  for (auto [width, height] : {std::pair{0, 240}, {320, 0}, {-2, 240}, {320, -2}}) {
    EXPECT_EQ(VideoDecoderOpen(kCodecH264, 0, width, height, 0, 0), nullptr)
        << width << "x" << height;
  }
}

// The stream of this library's own encoder: the known-colour frames fed as
// B, G, R (VideoEncodeRGB24) or B, G, R, A (VideoEncodeRGBA32), one packet
// out per frame.
std::vector<Bytes> library_stream(int codec, int width, int height, int frames, bool four_bytes) {
  QcVideoEncoder* encoder = VideoEncoderOpen(codec, 0, width, height, 25, 30, 18, 0, 0);
  EXPECT_NE(encoder, nullptr);
  std::vector<Bytes> packets;
  if (!encoder) return packets;
  std::vector<uint8_t> packet(static_cast<size_t>(width) * height * 4 + 65536);
  for (int i = 0; i < frames; ++i) {
    const Bytes bgr = qc_test::make_bgr24_picture(width, height, i);
    Bytes input = bgr;
    if (four_bytes) {
      input.assign(static_cast<size_t>(width) * height * 4, 255);
      for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p) {
        std::memcpy(&input[p * 4], &bgr[p * 3], 3);
      }
    }
    int32_t length = 0;
    const auto size = static_cast<int32_t>(input.size());
    const QcBool ok =
        four_bytes ? VideoEncodeRGBA32(encoder, input.data(), size, i == 0, packet.data(), &length)
                   : VideoEncodeRGB24(encoder, input.data(), size, i == 0, packet.data(), &length);
    EXPECT_TRUE(ok);
    EXPECT_GT(length, 0) << "frame " << i;
    packets.emplace_back(packet.begin(), packet.begin() + length);
  }
  VideoEncoderClose(encoder);
  return packets;
}

enum class Source { kLibrary, kLibavcodec };

class RoundTrip : public testing::TestWithParam<std::tuple<Source, int, int>> {};

TEST_P(RoundTrip, EveryPacketGivesItsPictureInKnownColours) {
  const auto [from, codec, bytes_per_pixel] = GetParam();
  const int width = 320, height = 240;
  const std::vector<Bytes> packets =
      from == Source::kLibrary ? library_stream(codec, width, height, 6, bytes_per_pixel == 4)
                               : cached_stream(codec);
  ASSERT_EQ(packets.size(), 6u);
  Decoder decoder(VideoDecoderOpen(codec, 0, width, height, 0, 0));
  ASSERT_NE(decoder.handle, nullptr);
  const size_t size = static_cast<size_t>(width) * height * bytes_per_pixel;
  GuardedBuffer picture(size);
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "packet " << i);
    int32_t length = -1;
    ASSERT_TRUE(decode(decoder.handle, bytes_per_pixel, packets[i], picture.data(), &length));
    ASSERT_EQ(length, static_cast<int32_t>(size));
    EXPECT_TRUE(picture.guard_intact());
    expect_known_colours(picture.data(), width, height, bytes_per_pixel);
    const Bytes source = qc_test::make_bgr24_picture(width, height, static_cast<int>(i));
    EXPECT_GT(picture_psnr(picture.data(), bytes_per_pixel, source, width, height), kMinPsnr);
  }
}

std::string round_trip_name(const testing::TestParamInfo<RoundTrip::ParamType>& info) {
  const Source from = std::get<0>(info.param);
  const int codec = std::get<1>(info.param);
  const int bytes_per_pixel = std::get<2>(info.param);
  return std::string(from == Source::kLibrary ? "OwnEncoder" : "Libavcodec") +
         (codec == kCodecH264 ? "H264" : "Hevc") + (bytes_per_pixel == 4 ? "Bgra" : "Bgr");
}

INSTANTIATE_TEST_SUITE_P(EncodersCodecsAndLayouts, RoundTrip,
                         testing::Combine(testing::Values(Source::kLibrary, Source::kLibavcodec),
                                          testing::Values(kCodecH264, kCodecHevc),
                                          testing::Values(3, 4)),
                         round_trip_name);

// Frame threads would hold back one picture per thread; a live link needs
// each picture from the call that fed its packet on any machine.
TEST(VideoDecode, NoPictureIsHeldBackWhateverTheThreadCount) {
  for (int codec : {kCodecH264, kCodecHevc}) {
    for (int threads : {0, 1, 2, 3, 8, 16, -1}) {
      SCOPED_TRACE(testing::Message() << encoder_for(codec) << " threads " << threads);
      Decoder decoder(VideoDecoderOpen(codec, threads, 320, 240, 0, 0));
      ASSERT_NE(decoder.handle, nullptr);
      std::vector<uint8_t> picture(320 * 240 * 3);
      for (const Bytes& packet : cached_stream(codec)) {
        int32_t length = -1;
        ASSERT_TRUE(decode(decoder.handle, 3, packet, picture.data(), &length));
        EXPECT_EQ(length, 320 * 240 * 3);
      }
    }
  }
}

TEST(VideoDecode, PicturesComeOutAtTheStreamsOwnSize) {
  struct Case {
    const char* size;
    int width, height;
    int open_width, open_height;
    bool hevc;
    int bytes_per_pixel;
  };
  const Case cases[] = {
      {"640x480", 640, 480, 1280, 720, false, 3},
      {"640x480", 640, 480, 1280, 720, true, 4},
      {"1280x720", 1280, 720, 320, 240, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.hevc ? " hevc" : " h264"));
    const int frames = 8;
#if defined(_WIN32)
    // wine cannot start the ffmpeg tool: a stream of the same shape, B-frames
    // included, from the encoders themselves.
    qc_test::VideoSettings settings;
    settings.encoder = c.hevc ? "libx265" : "libx264";
    settings.width = c.width;
    settings.height = c.height;
    settings.frames = frames;
    settings.max_b_frames = 3;
    const std::vector<Bytes> packets = qc_test::encode_video(settings);
#else
    // The tool's default settings, B-frames included.
    const std::vector<Bytes> packets = qc_test::ffmpeg_tool_packets(
        c.size, frames,
        c.hevc ? "-c:v libx265 -preset ultrafast -x265-params log-level=none"
               : "-c:v libx264 -preset veryfast",
        c.hevc);
#endif
    ASSERT_EQ(packets.size(), static_cast<size_t>(frames));
    Decoder decoder(
        VideoDecoderOpen(c.hevc ? kCodecHevc : kCodecH264, 0, c.open_width, c.open_height, 0, 0));
    ASSERT_NE(decoder.handle, nullptr);
    const int32_t size = c.width * c.height * c.bytes_per_pixel;
    GuardedBuffer picture(static_cast<size_t>(size));
    int pictures = 0;
    for (const Bytes& packet : packets) {
      int32_t length = -1;
      ASSERT_TRUE(decode(decoder.handle, c.bytes_per_pixel, packet, picture.data(), &length));
      ASSERT_TRUE(length == 0 || length == size) << length;
      pictures += length == size;
      ASSERT_TRUE(picture.guard_intact());
    }
    // Reordered pictures stay in the decoder, which is never drained.
    EXPECT_GE(pictures, frames - 4);
  }
}

// Streams of FFmpeg's encoders with each colour description, their pictures
// made with the matrix and range the description names: decoded here and by
// the ffmpeg tool, whose default conversion follows the description, they
// give the same pictures, and the source's colours.
TEST(VideoDecodeColour, FollowsTheStreamsMatrixAndRange) {
#if defined(_WIN32)
  GTEST_SKIP() << "the ffmpeg tool is the referee, and wine cannot start it";
#else
  struct Case {
    AVColorSpace matrix;
    AVColorRange range;
    AVPixelFormat format;
  };
  // 8-bit full range comes out of FFmpeg's decoders as YUVJ; 10-bit has no
  // such format and is known only by its mark.
  const Case cases[] = {
      {AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AV_PIX_FMT_YUV420P},
      {AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, AV_PIX_FMT_YUV420P},
      {AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P},
      {AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_PIX_FMT_YUV420P},
      {AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P},
      {AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P},
      {AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P10},
      {AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_PIX_FMT_YUV420P10},
  };
  const int width = 320, height = 240;
  const size_t size = static_cast<size_t>(width) * height * 3;
  for (int codec : {kCodecH264, kCodecHevc}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << encoder_for(codec) << " " << av_color_space_name(c.matrix) << " "
                   << av_color_range_name(c.range) << " " << av_get_pix_fmt_name(c.format));
      if (!qc_test::encoder_takes(encoder_for(codec), c.format)) {
        // x264 or x265 built for 8-bit samples only: no 10-bit stream to decode.
        continue;
      }
      qc_test::VideoSettings settings;
      settings.encoder = encoder_for(codec);
      settings.pixel_format = c.format;
      settings.frames = 2;
      settings.colorspace = c.matrix;
      settings.color_range = c.range;
      const std::vector<Bytes> packets = qc_test::encode_video(settings);
      Bytes stream;
      for (const Bytes& packet : packets) stream.insert(stream.end(), packet.begin(), packet.end());
      const Bytes referee =
          qc_test::decode_stream(stream, codec == kCodecH264 ? "h264" : "hevc", "bgr24");
      ASSERT_EQ(referee.size(), packets.size() * size);

      Decoder decoder(VideoDecoderOpen(codec, 0, width, height, 0, 0));
      GuardedBuffer picture(size);
      size_t frame = 0;
      for (const Bytes& packet : packets) {
        int32_t length = -1;
        ASSERT_TRUE(decode(decoder.handle, 3, packet, picture.data(), &length));
        if (length == 0) continue;
        ASSERT_EQ(length, static_cast<int32_t>(size));
        EXPECT_LE(qc_test::largest_difference(picture.data(), &referee[frame * size], size), 1)
            << "picture " << frame;
        expect_known_colours(picture.data(), width, height, 3);
        ++frame;
      }
      EXPECT_EQ(frame, packets.size());
    }
  }
#endif
}

TEST(VideoDecode, ParameterSetsAloneGiveTrueWithNoPicture) {
  for (int codec : {kCodecH264, kCodecHevc}) {
    SCOPED_TRACE(encoder_for(codec));
    const std::vector<Bytes>& packets = cached_stream(codec);
    Bytes parameter_sets, rest;
    qc_test::split_parameter_sets(packets[0], codec == kCodecHevc, &parameter_sets, &rest);
    ASSERT_FALSE(parameter_sets.empty());
    ASSERT_FALSE(rest.empty());
    Decoder decoder(VideoDecoderOpen(codec, 0, 320, 240, 0, 0));
    GuardedBuffer picture(320 * 240 * 3);
    int32_t length = -1;
    EXPECT_TRUE(decode(decoder.handle, 3, parameter_sets, picture.data(), &length));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(picture.untouched());
    EXPECT_TRUE(decode(decoder.handle, 3, rest, picture.data(), &length));
    EXPECT_EQ(length, 320 * 240 * 3);
  }
}

TEST(VideoDecode, RefusedPacketsLeaveThePresetLengthAndTheStreamAlone) {
  for (int codec : {kCodecH264, kCodecHevc}) {
    SCOPED_TRACE(encoder_for(codec));
    const std::vector<Bytes>& packets = cached_stream(codec);
    Decoder decoder(VideoDecoderOpen(codec, 0, 320, 240, 0, 0));
    GuardedBuffer picture(320 * 240 * 3);
    const Bytes no_start_code(64, 0x5A);
    struct Case {
      const char* what;
      const uint8_t* data;
      int32_t size;
      uint8_t* picture;
      bool length_pointer;
    };
    const Case cases[] = {
        {"a picture before its parameter sets", packets[2].data(),
         static_cast<int32_t>(packets[2].size()), picture.data(), true},
        {"bytes without a start code", no_start_code.data(), 64, picture.data(), true},
        {"no packet", nullptr, 64, picture.data(), true},
        {"zero length", packets[0].data(), 0, picture.data(), true},
        {"negative length", packets[0].data(), -5, picture.data(), true},
        {"no picture buffer", packets[0].data(), static_cast<int32_t>(packets[0].size()), nullptr,
         true},
        {"no length pointer", packets[0].data(), static_cast<int32_t>(packets[0].size()),
         picture.data(), false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      int32_t length = 12345;
      EXPECT_FALSE(VideoDecode(decoder.handle, c.data, c.size, c.picture,
                               c.length_pointer ? &length : nullptr));
      EXPECT_EQ(length, 12345);
      EXPECT_TRUE(picture.untouched());
    }
    // None of them ended or damaged the stream (a zero length would drain it).
    for (const Bytes& packet : packets) {
      int32_t length = -1;
      ASSERT_TRUE(decode(decoder.handle, 3, packet, picture.data(), &length));
      EXPECT_EQ(length, 320 * 240 * 3);
    }
  }
}

// Screen sharing resizes: each picture is converted by a scaler made for its
// own size and pixel format and for the layout the call asks for.
TEST(VideoDecode, FollowsSizeFormatAndLayoutChangesWithANewScaler) {
  struct Segment {
    int width, height;
    AVPixelFormat format;
  };
  // 360 is no multiple of 16: swscale's fast converters overshoot such rows.
  const Segment segments[] = {{320, 240, AV_PIX_FMT_YUV420P}, {480, 272, AV_PIX_FMT_YUV420P},
                              {360, 200, AV_PIX_FMT_YUV420P}, {360, 200, AV_PIX_FMT_YUV444P},
                              {160, 128, AV_PIX_FMT_YUV420P}, {320, 240, AV_PIX_FMT_YUV420P}};
  Decoder decoder(VideoDecoderOpen(kCodecH264, 0, 320, 240, 0, 0));
  ASSERT_NE(decoder.handle, nullptr);
  int call = 0;
  for (const Segment& s : segments) {
    qc_test::VideoSettings settings;
    settings.width = s.width;
    settings.height = s.height;
    settings.frames = 3;
    settings.pixel_format = s.format;
    const std::vector<Bytes> packets = qc_test::encode_video(settings);
    for (size_t i = 0; i < packets.size(); ++i, ++call) {
      SCOPED_TRACE(testing::Message()
                   << s.width << "x" << s.height << " format " << s.format << " packet " << i);
      const int bytes_per_pixel = call % 2 ? 4 : 3;
      const size_t size = static_cast<size_t>(s.width) * s.height * bytes_per_pixel;
      GuardedBuffer picture(size);
      int32_t length = -1;
      ASSERT_TRUE(decode(decoder.handle, bytes_per_pixel, packets[i], picture.data(), &length));
      ASSERT_EQ(length, static_cast<int32_t>(size));
      EXPECT_TRUE(picture.guard_intact());
      const Bytes source = qc_test::make_bgr24_picture(s.width, s.height, static_cast<int>(i));
      EXPECT_GT(picture_psnr(picture.data(), bytes_per_pixel, source, s.width, s.height), kMinPsnr);
    }
  }
  const auto* object = reinterpret_cast<const qc::VideoDecoderHandle*>(decoder.handle)->plain;
  EXPECT_EQ(object->scaler.source, (qc::PictureShape{320, 240, AV_PIX_FMT_YUV420P}));
}

// Damaged packets and another codec's stream may give pictures or failures,
// but never a write past the stream's picture size.
TEST(VideoDecode, DamagedAndForeignPacketsNeverWritePastThePicture) {
  std::srand(7);
  for (int codec : {kCodecH264, kCodecHevc}) {
    SCOPED_TRACE(encoder_for(codec));
    const std::vector<Bytes>& own = cached_stream(codec);
    const std::vector<Bytes>& foreign =
        cached_stream(codec == kCodecH264 ? kCodecHevc : kCodecH264);
    std::vector<Bytes> inputs;
    Bytes parameter_sets, rest;
    qc_test::split_parameter_sets(own[0], codec == kCodecHevc, &parameter_sets, &rest);
    inputs.push_back(parameter_sets);  // the picture size stays that of the stream
    for (const Bytes& packet : own) {
      Bytes flipped = packet;
      const size_t start = &packet == &own[0] ? parameter_sets.size() : 0;
      for (int k = 0; k < 24; ++k) {
        const size_t at = start + static_cast<size_t>(std::rand()) % (flipped.size() - start);
        flipped[at] ^= static_cast<uint8_t>(1u << (std::rand() % 8));
      }
      inputs.push_back(flipped);
      inputs.emplace_back(packet.begin(), packet.begin() + packet.size() / 2);
      inputs.emplace_back(packet.begin(), packet.begin() + 5);
    }
    Bytes noise(2000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(std::rand());
    for (size_t at = 0; at + 4 < noise.size(); at += 150) {
      noise[at] = 0, noise[at + 1] = 0, noise[at + 2] = 1;  // start codes among the noise
    }
    inputs.push_back(noise);
    inputs.insert(inputs.end(), foreign.begin(), foreign.end());

    Decoder decoder(VideoDecoderOpen(codec, 0, 320, 240, 0, 0));
    const int32_t size = 320 * 240 * 4;
    GuardedBuffer picture(static_cast<size_t>(size));
    for (const Bytes& input : inputs) {
      int32_t length = -1;
      decode(decoder.handle, 4, input, picture.data(), &length);
      ASSERT_TRUE(length == -1 || length == 0 || length == size) << length;
      ASSERT_TRUE(picture.guard_intact());
    }
  }
}

TEST(VideoDecoder, NullHandlesDoNothing) {
  uint8_t packet[8] = {0, 0, 0, 1, 0x67, 0, 0, 0};
  uint8_t picture[16];
  int32_t length = 77;
  EXPECT_FALSE(VideoDecode(nullptr, packet, 8, picture, &length));
  EXPECT_FALSE(VideoDecodeToRGBA32(nullptr, packet, 8, picture, &length));
  EXPECT_EQ(length, 77);
  VideoDecoderClose(nullptr);
  VideoDecoderChangeRenderRegion(nullptr, 0, 0, 10, 10);
  VideoDecoderChangeDxva2HWND(nullptr, nullptr);
  EXPECT_EQ(VideoDecoderRefresh(nullptr), 0);
}

// The window calls act on window decoders only; a plain decoder goes on as
// if they had not been made.
TEST(VideoDecoder, WindowCallsLeaveAPlainDecoderAlone) {
  const std::vector<Bytes>& packets = cached_stream(kCodecH264);
  Decoder plain(VideoDecoderOpen(kCodecH264, 0, 320, 240, 0, 0));
  Decoder poked(VideoDecoderOpen(kCodecH264, 0, 320, 240, 0, 0));
  std::vector<uint8_t> expected(320 * 240 * 3), got(320 * 240 * 3);
  int not_a_window = 0;
  for (const Bytes& packet : packets) {
    VideoDecoderChangeRenderRegion(poked.handle, 10, 10, 100, 100);
    VideoDecoderChangeDxva2HWND(poked.handle, &not_a_window);
    EXPECT_EQ(VideoDecoderRefresh(poked.handle), 0);
    int32_t expected_length = -1, length = -1;
    ASSERT_TRUE(decode(plain.handle, 3, packet, expected.data(), &expected_length));
    ASSERT_TRUE(decode(poked.handle, 3, packet, got.data(), &length));
    EXPECT_EQ(length, expected_length);
    EXPECT_EQ(got, expected);
  }
  EXPECT_EQ(reinterpret_cast<const qc::VideoDecoderHandle*>(poked.handle)->kind,
            qc::VideoDecoderHandle::Kind::kPlain);
}

}  // namespace
