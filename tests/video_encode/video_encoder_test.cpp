// The software video encoder through its exports, with ffmpeg/ffprobe as the
// judges of the streams it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "quelmo_codecs.h"
#include "support/annexb.h"
#include "support/ffmpeg_referee.h"
#include "support/video_pictures.h"
#include "video_encode/encoder_run.h"
#include "video_encode/packet_output.h"
#include "video_encode/video_encoder.h"

namespace {

using qc_test::CallResult;
using qc_test::Input;

// The opaque handle is the record's own address under another type, so this cast neither copies
// nor takes ownership. The pointer it returns is good only until the handle is closed.
qc::VideoEncoder* object_of(QcVideoEncoder* encoder) {
  return reinterpret_cast<qc::VideoEncoder*>(encoder);
}

// Reads one of the codec library's own options as text, from the context's private data. An
// unknown name gives an empty string, which an equality check reports as a mismatch but on which
// std::stod throws.
std::string private_option(QcVideoEncoder* encoder, const char* name) {
  uint8_t* value = nullptr;
  if (av_opt_get(object_of(encoder)->codec_context->priv_data, name, 0, &value) < 0) return {};
  std::string text(reinterpret_cast<char*>(value));
  // av_opt_get allocates the string and hands it to the caller, so it is copied into `text` and
  // then released with FFmpeg's own allocator.
  av_free(value);
  return text;
}

// Makes picture `index` of the test sequence in the layout the input takes. Tests call it a second
// time with the same index to rebuild the source they compare against, so equal arguments must
// give equal bytes.
std::vector<uint8_t> picture(Input input, int width, int height, int index) {
  switch (input) {
    case Input::kI420:
      return qc_test::make_i420_picture(width, height, index);
    case Input::kBgr24:
      return qc_test::make_bgr_picture(width, height, index, 3);
    case Input::kBgra32:
      return qc_test::make_bgr_picture(width, height, index, 4);
  }
  // Reached only by a value outside the enumerators; it also gives every path a return value.
  return {};
}

// Encodes `frames` pictures of the moving sequence, key frames at the given
// indices.
std::vector<CallResult> encode_sequence(QcVideoEncoder* encoder, Input input, int width, int height,
                                        int frames, const std::vector<int>& key_frames = {}) {
  std::vector<CallResult> calls;
  // The capacity comes from the encoder's own packet bound, so it follows the size and chroma
  // format this encoder was opened with.
  const size_t capacity = static_cast<size_t>(qc::encoder_packet_bound(object_of(encoder)));
  for (int i = 0; i < frames; ++i) {
    const bool key = std::find(key_frames.begin(), key_frames.end(), i) != key_frames.end();
    calls.push_back(
        qc_test::encode_call(encoder, input, picture(input, width, height, i), key, capacity));
  }
  return calls;
}

// The name serves three uses: the input format given to the referee, the codec name the probe must
// report, and part of the parameterised test names. The last allows only letters, digits and
// underscores. Any codec other than 0 counts as HEVC.
const char* format_of(int codec) {
  return codec == 0 ? "h264" : "hevc";
}

// Lets a unique_ptr own the handle, so a test that leaves early through a failed ASSERT still
// closes its encoder. unique_ptr does not call the deleter for a null handle, as after a failed
// opening.
struct EncoderCloser {
  void operator()(QcVideoEncoder* e) const { VideoEncoderClose(e); }
};
using EncoderPtr = std::unique_ptr<QcVideoEncoder, EncoderCloser>;

// ---- Settings made at opening -------------------------------------------

TEST(VideoEncoderSettings, BitRateRule) {
  struct Case {
    int width, height, quality;
    int64_t bit_rate;
  };
  // The expected values follow 3.2 bits per pixel scaled by (52 - quality) / 52, with the fraction
  // dropped. For 1280x720 at quality 23: 921600 * 3.2 = 2949120, times 29 / 52 = 1644701.5, giving
  // 1644701. Quality 51 still leaves 1/52 of the full rate.
  const Case cases[] = {
      {320, 240, 0, 245760},    {640, 480, 0, 983040},    {640, 480, 26, 491520},
      {1280, 720, 23, 1644701}, {1920, 1080, 51, 127606}, {1366, 768, 7, 2905166},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qc::encoder_bit_rate(c.width, c.height, c.quality), c.bit_rate)
        << c.width << "x" << c.height << " q" << c.quality;
  }
}

TEST(VideoEncoderSettings, AlignmentMakesLineSizesEqualTheWidth) {
  struct Case {
    int width, alignment;
  };
  // Each expected value is the largest power of two, up to 64, that divides half the width,
  // because the chroma rows must come out unpadded too. 1000 / 2 = 500 is divisible by 4 but not
  // by 8, giving 4; 1366 / 2 = 683 is odd, giving 1; 1280 / 2 = 640 would allow 128 and is held at
  // 64.
  const Case cases[] = {{1280, 64}, {1000, 4}, {1366, 1}, {320, 32}, {1920, 64}};
  for (const auto& c : cases)
    EXPECT_EQ(qc::encoder_frame_alignment(c.width), c.alignment) << c.width;

  // The two awkward widths are checked on a real frame, since a larger alignment would pad their
  // rows: 500 chroma bytes aligned to 64 would become 512.
  for (int width : {1000, 1366}) {
    EncoderPtr encoder(VideoEncoderOpen(0, 0, width, 64, 30, 60, 30, 0, 0));
    ASSERT_TRUE(encoder) << width;
    const AVFrame* frame = object_of(encoder.get())->working_frame.get();
    EXPECT_EQ(frame->linesize[0], width);
    EXPECT_EQ(frame->linesize[1], width / 2);
    EXPECT_EQ(frame->linesize[2], width / 2);
  }
}

TEST(VideoEncoderSettings, ContextFieldsAndRecord) {
  // The frame rate (25) and the GOP length (50) differ on purpose here, so that swapping the two
  // arguments would show in the checks below.
  EncoderPtr encoder(VideoEncoderOpen2(0, 0, 0, 99, 320, 240, 25, 50, 23, 1, 0));
  ASSERT_TRUE(encoder);
  const qc::VideoEncoder* record = object_of(encoder.get());
  const AVCodecContext* context = record->codec_context.get();
  EXPECT_STREQ(context->codec->name, "libx264");
  EXPECT_EQ(context->width, 320);
  EXPECT_EQ(context->height, 240);
  EXPECT_EQ(context->time_base.num, 1);
  EXPECT_EQ(context->time_base.den, 25);
  EXPECT_EQ(context->framerate.num, 25);
  EXPECT_EQ(context->gop_size, 50);
  EXPECT_EQ(context->max_b_frames, 0);
  EXPECT_EQ(context->me_range, 16);
  EXPECT_EQ(context->max_qdiff, 3);
  EXPECT_EQ(context->pix_fmt, AV_PIX_FMT_YUV420P);
  // With this flag set, the parameter sets would go to the context's extradata instead of the
  // packets. The stream tests join bare packets and decode them, so they need the sets in-band.
  EXPECT_EQ(context->flags & AV_CODEC_FLAG_GLOBAL_HEADER, 0);
  EXPECT_FALSE(record->hardware);
  EXPECT_EQ(record->pixel_format, AV_PIX_FMT_YUV420P);
  EXPECT_FALSE(record->closed);
  // Opening builds no scaler for packed input; its source format is only known once a B, G, R or
  // B, G, R, A frame arrives.
  EXPECT_FALSE(record->packed_scaler.scaler);
  EXPECT_FALSE(record->packed_scaler.exact);
  // No frame has been sent yet, so the working frame has no timestamp.
  EXPECT_EQ(record->working_frame->pts, AV_NOPTS_VALUE);
}

TEST(VideoEncoderSettings, H264OptionsAreX264sZeroLatencySet) {
  EncoderPtr encoder(VideoEncoderOpen(0, 0, 320, 240, 30, 60, 23, 0, 0));
  ASSERT_TRUE(encoder);
  EXPECT_EQ(private_option(encoder.get(), "preset"), "ultrafast");
  EXPECT_EQ(private_option(encoder.get(), "tune"), "zerolatency");
  // Compared as a number because the option comes back as formatted text, whose count of decimals
  // should not matter.
  EXPECT_EQ(std::stod(private_option(encoder.get(), "crf")), 23.0);

  // x264 writes the options it runs with into its first packet.
  const auto calls = encode_sequence(encoder.get(), Input::kI420, 320, 240, 1);
  ASSERT_TRUE(calls[0].ok);
  const std::string options = qc_test::text_after(calls[0].packet, "options: ");
  // Stops here if the marker is missing from the packet; otherwise each search below would fail
  // and hide the real cause.
  ASSERT_FALSE(options.empty());
  // crf and keyint come from the arguments of the opening call, quality 23 and GOP 60. The others
  // are effects of the preset and tune, so they show that both reached x264 and not just the
  // option fields.
  for (const char* expected : {"cabac=0", "bframes=0", "sliced_threads=1", "mbtree=0", "crf=23.0",
                               "keyint=60", "subme=0"}) {
    EXPECT_NE(options.find(expected), std::string::npos) << expected << " in " << options;
  }
}

TEST(VideoEncoderSettings, HevcOptionsAreX265sZeroLatencySet) {
  EncoderPtr encoder(VideoEncoderOpen(1, 0, 320, 240, 30, 60, 23, 0, 0));
  ASSERT_TRUE(encoder);
  EXPECT_STREQ(object_of(encoder.get())->codec_context->codec->name, "libx265");
  EXPECT_EQ(private_option(encoder.get(), "preset"), "ultrafast");
  EXPECT_EQ(private_option(encoder.get(), "tune"), "zero-latency");
  const std::string params = private_option(encoder.get(), "x265-params");
  // rfind with position 0 can match only at the very start, so this is a prefix test. HEVC takes
  // the quality as a constant qp, where H.264 takes it as crf.
  EXPECT_EQ(params.rfind("qp=23", 0), 0u) << params;
  EXPECT_NE(params.find("frame-threads=1"), std::string::npos) << params;

  const auto calls = encode_sequence(encoder.get(), Input::kI420, 320, 240, 1);
  ASSERT_TRUE(calls[0].ok);
  const std::string options = qc_test::text_after(calls[0].packet, "options: ");
  ASSERT_FALSE(options.empty());
  // These are x265's own spellings in its info text: a switched-off boolean is written with a
  // "no-" prefix, hence "no-open-gop" instead of "open-gop=0".
  for (const char* expected :
       {"frame-threads=1", "bframes=0", "rc-lookahead=0", "qp=23", "no-open-gop", "keyint=60"}) {
    EXPECT_NE(options.find(expected), std::string::npos) << expected << " in " << options;
  }
}

// ---- Streams ----------------------------------------------------------------

struct StreamCase {
  int codec;
  Input input;
  // It has the same byte layout as `input`, so that decoded and source bytes line up one to one.
  const char* decoded_format;  // what ffmpeg decodes to for comparison
};

// googletest finds this by argument-dependent lookup and prints it for a failing parameter, in
// place of a dump of the struct's bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << format_of(c.codec) << " from " << c.decoded_format;
}

class EncodedStream : public ::testing::TestWithParam<StreamCase> {};

// The packets, concatenated, are a valid stream of the right codec, size and
// frame count, and decode close to the source.
TEST_P(EncodedStream, IsValidAndDecodesCloseToTheSource) {
  const StreamCase c = GetParam();
  const int width = 320, height = 240, frames = 8;
  EncoderPtr encoder(VideoEncoderOpen(c.codec, 0, width, height, 30, 60, 18, 0, 0));
  ASSERT_TRUE(encoder);
  const auto calls = encode_sequence(encoder.get(), c.input, width, height, frames);
  for (int i = 0; i < frames; ++i) {
    ASSERT_TRUE(calls[i].ok) << i;
    // No call flushes the encoder at the end, so a frame held back would be missing from the
    // stream and from the frame count checked below.
    ASSERT_FALSE(calls[i].packet.empty()) << "no packet from call " << i;
  }
  const bool hevc = c.codec != 0;
  // The first packet must be decodable by itself: without the parameter sets and an IDR picture in
  // it, a decoder has nowhere to start.
  EXPECT_TRUE(qc_test::has_parameter_sets(calls[0].packet, hevc));
  EXPECT_TRUE(qc_test::has_idr(calls[0].packet, hevc));

  const auto stream = qc_test::concatenate(calls);
  const auto probe = qc_test::probe_stream(stream, format_of(c.codec));
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.codec_name, format_of(c.codec));
  EXPECT_EQ(probe.pix_fmt, "yuv420p");
  EXPECT_EQ(probe.width, width);
  EXPECT_EQ(probe.height, height);
  EXPECT_EQ(probe.frames, frames);

  const auto decoded = qc_test::decode_stream(stream, format_of(c.codec), c.decoded_format);
  // The source is rebuilt from the same indices and joined in the same frame order as the decoded
  // output.
  std::vector<uint8_t> source;
  for (int i = 0; i < frames; ++i) {
    const auto p = picture(c.input, width, height, i);
    source.insert(source.end(), p.begin(), p.end());
  }
  // Must stop the test on a mismatch, because psnr below walks both buffers for the source's
  // length.
  ASSERT_EQ(decoded.size(), source.size());
  // For BGRA, only the first 3 of every 4 bytes are compared: the fourth is not coded in the
  // stream, so its decoded value says nothing about the encoder. The other layouts compare every
  // byte.
  const size_t stride = c.input == Input::kBgra32 ? 4 : 1;
  const size_t used = c.input == Input::kBgra32 ? 3 : 1;
  EXPECT_GT(qc_test::psnr(decoded.data(), source.data(), source.size(), stride, used), 34.0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EncodedStream,
    ::testing::Values(StreamCase{0, Input::kI420, "yuv420p"}, StreamCase{0, Input::kBgr24, "bgr24"},
                      StreamCase{0, Input::kBgra32, "bgra"}, StreamCase{1, Input::kI420, "yuv420p"},
                      StreamCase{1, Input::kBgra32, "bgra"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) {
      // Gives names such as "h264_from_bgr24". googletest needs them unique within the suite, so
      // two cases may not share both codec and decoded format.
      return std::string(format_of(info.param.codec)) + "_from_" + info.param.decoded_format;
    });

// ---- Colour description -----------------------------------------------------

// Pure colours, B, G, R.
constexpr uint8_t kPureColours[][3] = {{0, 0, 255},     {0, 255, 0},   {255, 0, 0},
                                       {255, 255, 255}, {0, 0, 0},     {0, 255, 255},
                                       {255, 255, 0},   {255, 0, 255}, {64, 128, 192}};

// One flat frame of `bgr` for the input; I420 with BT.601's limited-range
// values, rounded, as a caller's BT.601 converter makes it.
std::vector<uint8_t> flat_frame(Input input, int width, int height, const uint8_t bgr[3]) {
  const size_t pixels = static_cast<size_t>(width) * height;
  // Y, then U, then V: for 64x64 the planes start at 0, 4096 and 5120, and the frame ends at 6144.
  // Pure red, {0, 0, 255}, has luma 0.299, so Y = 16 + 65.5 = 81, U = 128 - 37.8 = 90 and V = 128
  // + 112 = 240. The divisors 1.772 and 1.402 scale the colour differences to the range -0.5 to
  // 0.5.
  if (input == Input::kI420) {
    const double b = bgr[0] / 255.0, g = bgr[1] / 255.0, r = bgr[2] / 255.0;
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    std::vector<uint8_t> i420(pixels * 3 / 2);
    std::fill_n(i420.begin(), pixels, static_cast<uint8_t>(std::lround(16 + 219 * luma)));
    std::fill_n(i420.begin() + pixels, pixels / 4,
                static_cast<uint8_t>(std::lround(128 + 224 * (b - luma) / 1.772)));
    std::fill_n(i420.begin() + pixels * 5 / 4, pixels / 4,
                static_cast<uint8_t>(std::lround(128 + 224 * (r - luma) / 1.402)));
    return i420;
  }
  const int bytes_per_pixel = input == Input::kBgra32 ? 4 : 3;
  // Filling with 255 first sets the fourth byte of each BGRA pixel; the copy below writes just the
  // three colour bytes.
  std::vector<uint8_t> packed(pixels * bytes_per_pixel, 255);
  for (size_t i = 0; i < pixels; ++i) std::memcpy(&packed[i * bytes_per_pixel], bgr, 3);
  return packed;
}

// Every input path of both codecs says what its conversion is, BT.601 with
// its primaries and transfer in limited range, so a player that follows the
// description shows the colours that went in: ffmpeg's default conversion of
// the decoded stream gives each pure colour back within 2 (within 5 from
// 4:2:0 B, G, R input: swscale's own fast B, G, R to 4:2:0 converter, which
// the encoder's scaler takes there, rounds coarsely).
TEST(EncodedStreamColour, SaysBt601LimitedRangeOnEveryInputPath) {
  struct Case {
    int codec;
    Input input;
    bool full_chroma;
    int tolerance;
  };
  const Case cases[] = {
      {0, Input::kI420, false, 2},   {0, Input::kBgr24, false, 5}, {0, Input::kBgra32, false, 2},
      {0, Input::kBgr24, true, 2},   {1, Input::kI420, false, 2},  {1, Input::kBgr24, false, 5},
      {1, Input::kBgra32, false, 2}, {1, Input::kBgra32, true, 2},
  };
  const int width = 64, height = 64;
  const size_t pixels = static_cast<size_t>(width) * height;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << format_of(c.codec) << " input " << static_cast<int>(c.input)
                                    << (c.full_chroma ? " full chroma" : ""));
    // Quality 0 keeps coding loss small, so what remains to measure against the tolerance is the
    // colour conversion.
    EncoderPtr encoder(
        VideoEncoderOpen2(c.full_chroma, 0, c.codec, 0, width, height, 25, 25, 0, 0, 0));
    ASSERT_TRUE(encoder);
    const size_t capacity = static_cast<size_t>(qc::encoder_packet_bound(object_of(encoder.get())));
    std::vector<CallResult> calls;
    for (const auto& colour : kPureColours) {
      calls.push_back(qc_test::encode_call(
          encoder.get(), c.input, flat_frame(c.input, width, height, colour), false, capacity));
      ASSERT_TRUE(calls.back().ok);
    }
    const auto stream = qc_test::concatenate(calls);
    const auto probe = qc_test::probe_stream(stream, format_of(c.codec));
    ASSERT_TRUE(probe.ok);
    // smpte170m is FFmpeg's name for the BT.601 family and "tv" its name for limited range. All
    // four fields are checked because a player may use each of them separately.
    EXPECT_EQ(probe.color_space, "smpte170m");
    EXPECT_EQ(probe.color_range, "tv");
    EXPECT_EQ(probe.color_primaries, "smpte170m");
    EXPECT_EQ(probe.color_transfer, "smpte170m");

    const auto decoded = qc_test::decode_stream(stream, format_of(c.codec), "bgr24");
    // One 3-byte-per-pixel picture per colour, which the indexing below relies on.
    ASSERT_EQ(decoded.size(), std::size(kPureColours) * pixels * 3);
    for (size_t f = 0; f < std::size(kPureColours); ++f) {
      int largest = 0;
      for (size_t i = 0; i < pixels * 3; ++i) {
        // Both sides are in B, G, R order, so i % 3 picks the matching channel. The bytes are
        // promoted to int before the subtraction, so a negative difference survives for abs.
        largest = std::max(largest, std::abs(decoded[f * pixels * 3 + i] - kPureColours[f][i % 3]));
      }
      EXPECT_LE(largest, c.tolerance) << "colour " << f;
    }
  }
}

class EveryCodec : public ::testing::TestWithParam<int> {};

// With an automatic thread count the encoder runs as many threads as the
// machine has cores; still every frame's packet comes out of its own call.
TEST_P(EveryCodec, EveryFrameYieldsItsPacketInTheSameCall) {
  const int codec = GetParam();
  EncoderPtr encoder(VideoEncoderOpen(codec, 0, 640, 360, 30, 300, 28, 0, 0));
  ASSERT_TRUE(encoder);
  const auto calls = encode_sequence(encoder.get(), Input::kI420, 640, 360, 24);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_TRUE(calls[i].ok) << i;
    EXPECT_FALSE(calls[i].packet.empty()) << "frame " << i << " held back";
  }
}

// A key-frame request at frame N makes packet N an IDR picture with its
// parameter sets, and only there.
TEST_P(EveryCodec, KeyFrameRequestMakesThatPacketAnIdr) {
  const int codec = GetParam();
  const bool hevc = codec != 0;
  // The GOP of 300 is far longer than the 12 frames sent, so no periodic key frame can fall inside
  // the run and be mistaken for the requested one.
  EncoderPtr encoder(VideoEncoderOpen(codec, 0, 320, 240, 30, 300, 28, 0, 0));
  ASSERT_TRUE(encoder);
  const auto calls = encode_sequence(encoder.get(), Input::kI420, 320, 240, 12, {7});
  for (size_t i = 0; i < calls.size(); ++i) {
    ASSERT_TRUE(calls[i].ok && !calls[i].packet.empty()) << i;
    // Packet 0 counts as well, since a new stream begins with an IDR picture without being asked.
    const bool expected = i == 0 || i == 7;
    EXPECT_EQ(qc_test::has_idr(calls[i].packet, hevc), expected) << "packet " << i;
    EXPECT_EQ(qc_test::has_parameter_sets(calls[i].packet, hevc), expected) << "packet " << i;
  }
  // A decoder that joins at the key frame decodes every frame from there.
  std::vector<CallResult> tail(calls.begin() + 7, calls.end());
  const auto probe = qc_test::probe_stream(qc_test::concatenate(tail), format_of(codec));
  // Packets 7 to 11 make 5 frames. Had any of them referred to a picture before the key frame, or
  // lacked the sets, the joined tail would not decode in full.
  EXPECT_EQ(probe.frames, 5);
}

// Every packet stays within the documented bound, also for lossless H.264 on
// noise and on a checkerboard, with and without full chroma.
TEST_P(EveryCodec, PacketsStayWithinTheBoundAtQualityZero) {
  const int codec = GetParam();
  const int width = 128, height = 96;
  for (bool full_chroma : {false, true}) {
    EncoderPtr encoder(
        VideoEncoderOpen2(full_chroma, 0, codec, 0, width, height, 30, 300, 0, 0, 0));
    ASSERT_TRUE(encoder);
    const int64_t bound = qc::encoder_packet_bound(object_of(encoder.get()));
    // For 128x96 that is 12288 * 4 + 65536 = 114688 bytes in 4:2:0 and 12288 * 8 + 65536 = 163840
    // in 4:4:4. The width is widened first so that the product is computed in 64 bits.
    EXPECT_EQ(bound, int64_t{width} * height * (full_chroma ? 8 : 4) + 65536);
    const size_t i420 = static_cast<size_t>(width) * height * 3 / 2;
    int64_t largest = 0;
    for (int i = 0; i < 4; ++i) {
      // Frames 0 and 1 are noise with seeds 7 and 8, which differ so that the second cannot be
      // predicted from the first; frames 2 and 3 are checkerboards.
      const auto frame = i < 2 ? qc_test::make_noise(i420, 7 + i)
                               : qc_test::make_i420_checkerboard(width, height, i);
      const auto call = qc_test::encode_call(encoder.get(), Input::kI420, frame, false,
                                             static_cast<size_t>(bound));
      ASSERT_TRUE(call.ok);
      largest = std::max<int64_t>(largest, static_cast<int64_t>(call.packet.size()));
    }
    EXPECT_LE(largest, bound);
    // Noise does not compress: the packets are larger than the raw frame.
    EXPECT_GT(largest, static_cast<int64_t>(i420));
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, EveryCodec, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(format_of(info.param));
                         });

// A full-chroma encoder codes 4:4:4; I420 input is spread over it, each
// chroma sample covering its 2x2 block.
TEST(VideoEncoder, FullChromaEncodes444AndSpreadsI420Chroma) {
  const int width = 160, height = 96, frames = 3;
  EncoderPtr encoder(VideoEncoderOpen2(1, 0, 0, 0, width, height, 30, 60, 10, 0, 0));
  ASSERT_TRUE(encoder);
  EXPECT_EQ(object_of(encoder.get())->codec_context->pix_fmt, AV_PIX_FMT_YUV444P);
  const auto calls = encode_sequence(encoder.get(), Input::kI420, width, height, frames);
  const auto stream = qc_test::concatenate(calls);
  const auto probe = qc_test::probe_stream(stream, "h264");
  EXPECT_EQ(probe.pix_fmt, "yuv444p");
  EXPECT_EQ(probe.frames, frames);

  const auto decoded = qc_test::decode_stream(stream, "h264", "yuv444p");
  const size_t plane = static_cast<size_t>(width) * height;
  // In 4:4:4 all three planes have full size, so a frame is 3 planes and not the 1.5 of I420.
  ASSERT_EQ(decoded.size(), plane * 3 * frames);
  std::vector<uint8_t> expected;
  for (int i = 0; i < frames; ++i) {
    const auto source = qc_test::make_i420_picture(width, height, i);
    expected.insert(expected.end(), source.begin(), source.begin() + plane);
    for (int c = 0; c < 2; ++c) {
      // c = 0 points to U, right after the luma, and c = 1 to V, a quarter plane further on:
      // offsets 15360 and 19200 for 160x96.
      const uint8_t* chroma = source.data() + plane + c * plane / 4;
      for (int y = 0; y < height; ++y) {
        // Halving both coordinates with integer division repeats each sample over its 2x2 block.
        // With 80 samples per chroma row, pixel (5, 3) reads index 1 * 80 + 2 = 82, as do (4, 2),
        // (5, 2) and (4, 3).
        for (int x = 0; x < width; ++x) expected.push_back(chroma[(y / 2) * (width / 2) + x / 2]);
      }
    }
  }
  EXPECT_GT(qc_test::psnr(decoded.data(), expected.data(), expected.size()), 38.0);
}

// One encoder fed both packed layouts rebuilds its scaler for each change
// instead of reading a 3-byte frame with 4-byte rows.
TEST(VideoEncoder, SwitchingPackedLayoutsRebuildsTheScaler) {
  const int width = 160, height = 96;
  EncoderPtr encoder(VideoEncoderOpen(0, 0, width, height, 30, 60, 18, 0, 0));
  ASSERT_TRUE(encoder);
  std::vector<CallResult> calls;
  // Covers a change to the 3-byte layout, a repeat without change, and a change back to 4 bytes.
  const Input order[] = {Input::kBgra32, Input::kBgr24, Input::kBgr24, Input::kBgra32};
  std::vector<uint8_t> source;
  for (int i = 0; i < 4; ++i) {
    const auto frame = picture(order[i], width, height, i);
    // The capacity of 1 << 20 bytes is well above this encoder's bound, 160 * 96 * 4 + 65536 =
    // 126976.
    calls.push_back(qc_test::encode_call(encoder.get(), order[i], frame, false, 1 << 20));
    ASSERT_TRUE(calls.back().ok);
    EXPECT_EQ(object_of(encoder.get())->packed_scaler.shape.source_format,
              order[i] == Input::kBgr24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA);
    // The reference is always the 3-byte picture, even for frames sent as BGRA, because the whole
    // stream is decoded to bgr24. This relies on both layouts showing the same picture for one
    // index.
    const auto bgr = picture(Input::kBgr24, width, height, i);
    source.insert(source.end(), bgr.begin(), bgr.end());
  }
  const auto decoded = qc_test::decode_stream(qc_test::concatenate(calls), "h264", "bgr24");
  ASSERT_EQ(decoded.size(), source.size());
  EXPECT_GT(qc_test::psnr(decoded.data(), source.data(), source.size()), 34.0);
}

// ---- Failures -----------------------------------------------------------------

TEST(VideoEncoderFailures, OpeningFailsCleanly) {
  // The results are compared directly, with no owner, because a failed opening returns null and
  // leaves the caller nothing to close.
  EXPECT_EQ(VideoEncoderOpen(0, 0, 320, 240, 0, 60, 23, 0, 0), nullptr);   // no frame rate
  EXPECT_EQ(VideoEncoderOpen(0, 0, 0, 240, 30, 60, 23, 0, 0), nullptr);    // no width
  EXPECT_EQ(VideoEncoderOpen(0, 0, 321, 240, 30, 60, 23, 0, 0), nullptr);  // odd 4:2:0 width
}

TEST(VideoEncoderFailures, NullArgumentsReturnFalseAndWriteNothing) {
  const int width = 64, height = 64;
  EncoderPtr encoder(VideoEncoderOpen(0, 0, width, height, 30, 60, 23, 0, 0));
  ASSERT_TRUE(encoder);
  const auto i420 = qc_test::make_i420_picture(width, height, 0);
  const auto bgra = qc_test::make_bgr_picture(width, height, 0, 4);
  std::vector<uint8_t> packet(1 << 16, 0xAB);
  // A value that no successful call could produce, so any write to the length shows up in the
  // check after the loop.
  int32_t length = -7;
  using Encode = QcBool (*)(QcVideoEncoder*, const uint8_t*, int32_t, QcBool, uint8_t*, int32_t*);
  // The three exports share one signature, so a single loop can put them through the same four
  // checks.
  const Encode calls[] = {VideoEncodeYUV420P, VideoEncodeRGB24, VideoEncodeRGBA32};
  for (Encode encode : calls) {
    const uint8_t* frame = encode == VideoEncodeYUV420P ? i420.data() : bgra.data();
    // Each of the four calls nulls exactly one pointer and keeps the others valid, so a missing
    // check cannot hide behind another one.
    EXPECT_EQ(encode(nullptr, frame, 0, 0, packet.data(), &length), 0);
    EXPECT_EQ(encode(encoder.get(), nullptr, 0, 0, packet.data(), &length), 0);
    EXPECT_EQ(encode(encoder.get(), frame, 0, 0, nullptr, &length), 0);
    EXPECT_EQ(encode(encoder.get(), frame, 0, 0, packet.data(), nullptr), 0);
  }
  EXPECT_EQ(length, -7);
  EXPECT_TRUE(std::all_of(packet.begin(), packet.end(), [](uint8_t b) { return b == 0xAB; }));
  // Closing a null handle must simply return; a crash here would fail the test.
  VideoEncoderClose(nullptr);
}

TEST(VideoEncoderFailures, ClosedMarkMakesEncodeCallsFail) {
  EncoderPtr encoder(VideoEncoderOpen(0, 0, 64, 64, 30, 60, 23, 0, 0));
  ASSERT_TRUE(encoder);
  const auto i420 = qc_test::make_i420_picture(64, 64, 0);
  // Sets the mark by hand while the context is still alive, so the refusal can only come from the
  // mark and not from freed state.
  object_of(encoder.get())->closed = true;
  EXPECT_FALSE(qc_test::encode_call(encoder.get(), Input::kI420, i420, false, 1 << 16).ok);
  // With the mark cleared, the same call succeeds, which also shows that the refused call left the
  // encoder usable.
  object_of(encoder.get())->closed = false;
  EXPECT_TRUE(qc_test::encode_call(encoder.get(), Input::kI420, i420, false, 1 << 16).ok);
}

TEST(PacketOutput, APacketBeyondTheBoundIsDroppedNotWritten) {
  AVPacket* packet = av_packet_alloc();
  ASSERT_EQ(av_new_packet(packet, 1000), 0);
  std::memset(packet->data, 0x11, 1000);
  // Larger than the packet, so a copy that ignored the limit would still land inside the buffer
  // and be caught by the 0xAB pattern.
  std::vector<uint8_t> out(2000, 0xAB);
  int32_t length = 0;
  // The limit is one byte below the packet's size, the smallest excess. The packet is refused
  // whole, not cut to 999 bytes.
  EXPECT_FALSE(qc::copy_packet_out(packet, 999, out.data(), &length));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(packet->size, 0);  // released either way

  // Allocating into the same AVPacket again is fine because the refused call already released its
  // data; otherwise the old buffer would leak.
  ASSERT_EQ(av_new_packet(packet, 1000), 0);
  std::memset(packet->data, 0x11, 1000);
  // A packet of exactly the limit passes, so the bound is inclusive. Byte 1000 must keep its
  // pattern, which shows that nothing is written past the packet.
  EXPECT_TRUE(qc::copy_packet_out(packet, 1000, out.data(), &length));
  EXPECT_EQ(length, 1000);
  EXPECT_EQ(out[999], 0x11);
  EXPECT_EQ(out[1000], 0xAB);
  // The copy releases only the packet's data; the AVPacket struct still belongs to the test.
  av_packet_free(&packet);
}

}  // namespace
