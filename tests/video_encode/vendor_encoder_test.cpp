// The encoder-name table and the vendor (hardware) paths of the video
// encoder. No hardware encoder opens here, so the hardware-only logic runs
// against libx264 through the lookup seam: x264 takes NV12 like the Intel
// encoders and honours qmin/qmax like all of them.
#include "video_encode/vendor_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/annexb.h"
#include "support/ffmpeg_referee.h"
#include "support/video_pictures.h"
#include "video_encode/encoder_run.h"
#include "video_encode/gpu_vendor.h"
#include "video_encode/video_encoder.h"

namespace {

using qc_test::CallResult;
using qc_test::Input;

qc::VideoEncoder* object_of(QcVideoEncoder* encoder) {
  return reinterpret_cast<qc::VideoEncoder*>(encoder);
}

struct EncoderCloser {
  void operator()(QcVideoEncoder* e) const { VideoEncoderClose(e); }
};
using EncoderPtr = std::unique_ptr<QcVideoEncoder, EncoderCloser>;

// ---- The table ------------------------------------------------------------------

TEST(VendorEncoderTable, NamesByVendorAndCodec) {
  struct Case {
    int vendor, codec;
    const char* name;
  };
  const Case cases[] = {
      {2, 0, "h264_nvenc"}, {2, 1, "hevc_nvenc"}, {3, 0, "h264_qsv"}, {3, 1, "hevc_qsv"},
      {4, 0, "h264_amf"},   {4, 1, "hevc_amf"},   {4, 9, "hevc_amf"}, {2, -1, "hevc_nvenc"},
      {0, 0, nullptr},      {1, 0, nullptr},      {5, 0, nullptr},    {-1, 1, nullptr},
  };
  for (const auto& c : cases) {
    const char* name = qc::vendor_encoder_name(c.vendor, c.codec);
    if (c.name) {
      EXPECT_STREQ(name, c.name) << c.vendor << "/" << c.codec;
    } else {
      EXPECT_EQ(name, nullptr) << c.vendor << "/" << c.codec;
    }
    // The lookup finds exactly what this FFmpeg build has under the name.
    EXPECT_EQ(qc::find_vendor_encoder(c.vendor, c.codec),
              c.name ? avcodec_find_encoder_by_name(c.name) : nullptr);
  }
}

// ---- Vendors without the seam -----------------------------------------------------

bool machine_has_vendor(int vendor) {
  int32_t codes[64];
  const int count = GetCpuList(nullptr);
  if (count <= 0 || count > 64) return false;
  GetCpuList(codes);
  return std::find(codes, codes + count, vendor) != codes + count;
}

TEST(VendorEncoders, HardwareCodesNeverFallBackToSoftware) {
  // No FFmpeg built here has the AMF encoders.
  EXPECT_EQ(VideoEncoderOpen2(0, 4, 0, 0, 320, 240, 30, 25, 23, 0, 0), nullptr);
  EXPECT_EQ(VideoEncoderOpen2(0, 4, 1, 0, 320, 240, 30, 25, 23, 0, 0), nullptr);
  // NVENC is built into every build, Quick Sync where FFmpeg has libmfx;
  // both need their device and driver.
  EXPECT_NE(avcodec_find_encoder_by_name("h264_nvenc"), nullptr);
  EXPECT_NE(avcodec_find_encoder_by_name("hevc_nvenc"), nullptr);
  for (int vendor : {2, 3}) {
    if (machine_has_vendor(vendor)) continue;
    for (int codec : {0, 1}) {
      EXPECT_EQ(VideoEncoderOpen2(0, vendor, codec, 0, 320, 240, 30, 25, 23, 0, 0), nullptr)
          << vendor << "/" << codec;
    }
  }
}

TEST(VendorEncoders, OtherCodesOpenTheSoftwareEncoder) {
  for (int vendor : {0, 1, 7}) {
    for (int codec : {0, 1}) {
      EncoderPtr encoder(VideoEncoderOpen2(1, vendor, codec, 0, 160, 96, 30, 25, 23, 0, 0));
      ASSERT_TRUE(encoder) << vendor << "/" << codec;
      const qc::VideoEncoder* record = object_of(encoder.get());
      EXPECT_FALSE(record->hardware);
      EXPECT_EQ(record->vendor, vendor);
      EXPECT_STREQ(record->codec_context->codec->name, codec == 0 ? "libx264" : "libx265");
      EXPECT_EQ(record->codec_context->pix_fmt, AV_PIX_FMT_YUV444P);  // full chroma honoured
    }
  }
}

// ---- Vendors through the seam -----------------------------------------------------

const AVCodec* lookup_x264(int, int) {
  return avcodec_find_encoder_by_name("libx264");
}

std::atomic<int> g_lookups{0};
const AVCodec* lookup_x264_once(int, int) {
  return g_lookups++ == 0 ? avcodec_find_encoder_by_name("libx264") : nullptr;
}

class SeamedVendor : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = qc::set_vendor_encoder_lookup(lookup_x264); }
  void TearDown() override { qc::set_vendor_encoder_lookup(previous_); }

  // Encodes `frames` I420 pictures, key frames where asked.
  static std::vector<CallResult> run(QcVideoEncoder* encoder, int width, int height, int frames,
                                     const std::vector<int>& key_frames) {
    std::vector<CallResult> calls;
    const size_t capacity = static_cast<size_t>(qc::encoder_packet_bound(object_of(encoder)));
    for (int i = 0; i < frames; ++i) {
      const bool key = std::find(key_frames.begin(), key_frames.end(), i) != key_frames.end();
      calls.push_back(qc_test::encode_call(
          encoder, Input::kI420, qc_test::make_i420_picture(width, height, i), key, capacity));
    }
    return calls;
  }

  // The index of the first call at or after `from` that gave a packet.
  static size_t first_packet_from(const std::vector<CallResult>& calls, size_t from) {
    while (from < calls.size() && calls[from].packet.empty()) ++from;
    return from;
  }

  qc::VendorEncoderLookup previous_ = nullptr;
};

// The restarted encoder begins a new stream: its first packet carries the
// parameter sets and an IDR picture, and the frames the old one still held
// are dropped with it.
TEST_F(SeamedVendor, KeyFrameRequestRestartsAHardwareEncoder) {
  const int width = 128, height = 96, frames = 120, key = 60;
  EncoderPtr encoder(VideoEncoderOpen2(0, 2, 0, 0, width, height, 30, 1000, 23, 0, 0));
  ASSERT_TRUE(encoder);
  EXPECT_TRUE(object_of(encoder.get())->hardware);
  const auto calls = run(encoder.get(), width, height, frames, {key});
  for (const auto& call : calls) ASSERT_TRUE(call.ok);

  const size_t first = first_packet_from(calls, 0);
  const size_t restarted = first_packet_from(calls, key);
  ASSERT_LT(restarted, calls.size()) << "no packet after the restart";
  EXPECT_GT(restarted, static_cast<size_t>(key)) << "the new encoder starts empty";
  EXPECT_TRUE(qc_test::has_idr(calls[first].packet, false));
  EXPECT_TRUE(qc_test::has_parameter_sets(calls[restarted].packet, false));
  EXPECT_TRUE(qc_test::has_idr(calls[restarted].packet, false));
  int idr_packets = 0;
  for (const auto& call : calls) idr_packets += qc_test::has_idr(call.packet, false);
  EXPECT_EQ(idr_packets, 2);

  // The restarted context describes the colour as the first one did.
  const std::vector<CallResult> before(calls.begin(), calls.begin() + key);
  const std::vector<CallResult> after(calls.begin() + key, calls.end());
  for (const auto* part : {&before, &after}) {
    const auto probe = qc_test::probe_stream(qc_test::concatenate(*part), "h264");
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.color_space, "smpte170m");
    EXPECT_EQ(probe.color_range, "tv");
    EXPECT_EQ(probe.color_primaries, "smpte170m");
    EXPECT_EQ(probe.color_transfer, "smpte170m");
  }
}

// Software encoders are not restarted: the same context codes an IDR.
TEST(VendorEncoders, SoftwareKeyFrameKeepsTheContext) {
  EncoderPtr encoder(VideoEncoderOpen(0, 0, 64, 64, 30, 1000, 23, 0, 0));
  ASSERT_TRUE(encoder);
  const AVCodecContext* context = object_of(encoder.get())->codec_context.get();
  const auto call = qc_test::encode_call(encoder.get(), Input::kI420,
                                         qc_test::make_i420_picture(64, 64, 0), true, 1 << 16);
  EXPECT_TRUE(call.ok);
  EXPECT_EQ(object_of(encoder.get())->codec_context.get(), context);
  EXPECT_EQ(object_of(encoder.get())->working_frame->pict_type, AV_PICTURE_TYPE_I);
}

// While the encoder holds frames back the call succeeds without a packet and
// leaves the caller's length and buffer as they were.
TEST_F(SeamedVendor, NoPacketYetLeavesLengthAndBufferUntouched) {
  EncoderPtr encoder(VideoEncoderOpen2(0, 2, 0, 0, 128, 96, 30, 1000, 23, 0, 0));
  ASSERT_TRUE(encoder);
  const auto frame = qc_test::make_i420_picture(128, 96, 0);
  std::vector<uint8_t> packet(1 << 16, 0xAB);
  int32_t length = 0;
  EXPECT_EQ(VideoEncodeYUV420P(encoder.get(), frame.data(), 0, 0, packet.data(), &length), 1);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(std::all_of(packet.begin(), packet.end(), [](uint8_t b) { return b == 0xAB; }));
}

// Intel: NV12 input whatever the full-chroma flag, every frame marked P (the
// key frame comes from the restart), the I420 planes copied into NV12.
TEST_F(SeamedVendor, IntelTakesNv12MarksPAndRestarts) {
  const int width = 128, height = 96, frames = 100, key = 50;
  EncoderPtr encoder(VideoEncoderOpen2(1, 3, 0, 0, width, height, 30, 1000, 18, 0, 0));
  ASSERT_TRUE(encoder);
  qc::VideoEncoder* record = object_of(encoder.get());
  EXPECT_EQ(record->pixel_format, AV_PIX_FMT_NV12);
  EXPECT_EQ(record->codec_context->pix_fmt, AV_PIX_FMT_NV12);

  std::vector<CallResult> calls;
  std::vector<uint8_t> source;
  for (int i = 0; i < frames; ++i) {
    const auto frame = qc_test::make_i420_picture(width, height, i);
    calls.push_back(qc_test::encode_call(encoder.get(), Input::kI420, frame, i == key, 1 << 20));
    ASSERT_TRUE(calls.back().ok);
    const AVFrame* working = record->working_frame.get();
    EXPECT_EQ(working->pict_type, AV_PICTURE_TYPE_P) << i;
    if (i == 1) {
      const uint8_t* u = frame.data() + width * height;
      const uint8_t* v = u + width * height / 4;
      EXPECT_EQ(std::memcmp(working->data[0], frame.data(), width * height), 0);
      for (int k = 0; k < width * height / 4; ++k) {
        ASSERT_EQ(working->data[1][2 * k], u[k]) << k;
        ASSERT_EQ(working->data[1][2 * k + 1], v[k]) << k;
      }
    }
  }
  const size_t restarted = first_packet_from(calls, key);
  ASSERT_LT(restarted, calls.size());
  EXPECT_TRUE(qc_test::has_idr(calls[restarted].packet, false));

  // What the new encoder wrote decodes to the frames it was given.
  std::vector<CallResult> tail(calls.begin() + key, calls.end());
  const auto decoded = qc_test::decode_stream(qc_test::concatenate(tail), "h264", "yuv420p");
  const size_t picture = static_cast<size_t>(width) * height * 3 / 2;
  ASSERT_GE(decoded.size(), picture);
  const auto first = qc_test::make_i420_picture(width, height, key);
  EXPECT_GT(qc_test::psnr(decoded.data(), first.data(), picture), 34.0);
}

// AMD: a GOP of 90 whatever the caller asked, qmin/qmax from the quality,
// and no options: x264 reports them from the context.
TEST_F(SeamedVendor, AmdUsesAGopOf90AndQuantiserLimits) {
  EncoderPtr encoder(VideoEncoderOpen2(1, 4, 0, 0, 128, 96, 30, 25, 20, 0, 0));
  ASSERT_TRUE(encoder);
  const AVCodecContext* context = object_of(encoder.get())->codec_context.get();
  EXPECT_EQ(context->gop_size, 90);
  EXPECT_EQ(context->qmin, 25);
  EXPECT_EQ(context->qmax, 35);
  EXPECT_EQ(context->qblur, 0.0f);
  EXPECT_EQ(context->pix_fmt, AV_PIX_FMT_YUV420P);  // full chroma ignored
  EXPECT_EQ(context->thread_type, FF_THREAD_FRAME);

  const auto calls = run(encoder.get(), 128, 96, 80, {});
  const size_t first = first_packet_from(calls, 0);
  ASSERT_LT(first, calls.size());
  const std::string options = qc_test::text_after(calls[first].packet, "options: ");
  for (const char* expected : {"keyint=90", "qpmin=25", "qpmax=35", "bframes=0"}) {
    EXPECT_NE(options.find(expected), std::string::npos) << expected << " in " << options;
  }
}

// The quantiser limits stay in range for any quality a caller passes: they
// saturate instead of overflowing. rawvideo stands in, as it opens whatever
// the limits.
const AVCodec* lookup_rawvideo(int, int) {
  return avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
}

TEST_F(SeamedVendor, QuantiserLimitsSaturateAtTheTopOfTheQualityRange) {
  // The Windows cross build's FFmpeg has only the encoders the library uses.
  if (!avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO)) {
    GTEST_SKIP() << "FFmpeg built without the rawvideo encoder";
  }
  qc::set_vendor_encoder_lookup(lookup_rawvideo);
  struct Case {
    int quality, qmin, qmax;
  };
  const Case cases[] = {{INT_MAX, INT_MAX, INT_MAX},
                        {INT_MAX - 10, INT_MAX - 5, INT_MAX},
                        {INT_MAX - 15, INT_MAX - 10, INT_MAX}};
  for (const Case& c : cases) {
    EncoderPtr encoder(VideoEncoderOpen2(0, 2, 0, 0, 64, 64, 30, 25, c.quality, 0, 0));
    ASSERT_TRUE(encoder) << c.quality;
    const AVCodecContext* context = object_of(encoder.get())->codec_context.get();
    EXPECT_EQ(context->qmin, c.qmin) << c.quality;
    EXPECT_EQ(context->qmax, c.qmax) << c.quality;
  }
}

// A restart whose reopening fails shows as false from that call and from
// every later one until a later key-frame request restarts it again.
TEST_F(SeamedVendor, FailedRestartFailsUntilALaterRestartSucceeds) {
  g_lookups = 0;
  qc::set_vendor_encoder_lookup(lookup_x264_once);
  EncoderPtr encoder(VideoEncoderOpen2(0, 2, 0, 0, 64, 64, 30, 1000, 23, 0, 0));
  ASSERT_TRUE(encoder);
  const auto frame = qc_test::make_i420_picture(64, 64, 0);
  auto call = [&](bool key) {
    return qc_test::encode_call(encoder.get(), Input::kI420, frame, key, 1 << 16).ok;
  };
  EXPECT_TRUE(call(false));
  EXPECT_FALSE(call(true));
  EXPECT_FALSE(call(false));
  EXPECT_FALSE(call(false));
  qc::set_vendor_encoder_lookup(lookup_x264);
  EXPECT_FALSE(call(false));  // nothing restarts without a request
  EXPECT_TRUE(call(true));
  EXPECT_TRUE(call(false));
}

}  // namespace
