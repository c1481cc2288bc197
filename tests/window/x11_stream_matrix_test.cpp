// Streams of ordinary encoders, made by the ffmpeg tool at test time, through
// both decoders: each one a stream and then the same encoder settings at
// another size (or, for the range case, the other range). The plain decoder
// must deliver what ffmpeg decodes; the window decoder must either show the
// stream or refuse it with false and then show the next good stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/annexb.h"
#include "support/ffmpeg_referee.h"
#include "support/video_streams.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "video_decode/window/window_decoder.h"

namespace qc::test {
namespace {

using qc_test::Bytes;

// One encoded stream of a case. The size travels with the packets because reference_pictures needs
// it to cut ffmpeg's raw output into pictures.
struct Segment {
  int width = 0;
  int height = 0;
  std::vector<Bytes> packets;
};

// Filled by position, so a new field belongs at the end with a default. A row that sets a late
// field must spell out those before it, as the 4:2:2 row does with "", false, false to reach
// window_shows.
struct MatrixCase {
  const char* name;
  bool hevc;
  const char* args;              // the ffmpeg tool's encoder options, both segments
  const char* second_args = "";  // added for the second segment only
  bool same_size = false;        // the second segment keeps the first size
  bool three_byte_codes = false;
  bool window_shows = true;  // false: a format the window path cannot show
};

// The plain decoder's pictures are matched by byte count first, and these sizes keep the segments
// apart: 96 x 64 x 3 is 18432 bytes, 64 x 48 x 3 is 9216. The first is the larger, so buffers
// sized for it hold both.
constexpr int kWidth = 96, kHeight = 64;  // the first segment; the second is 64 x 48
constexpr int kFrames = 5;

// The name becomes the last part of the gtest name, so it must be unique and made of letters,
// digits and underscores.
const MatrixCase kCases[] = {
    {"h264_baseline", false, "-c:v libx264 -profile:v baseline"},
    {"h264_main", false, "-c:v libx264 -profile:v main -bf 0"},
    {"h264_high", false, "-c:v libx264 -profile:v high -bf 0"},
    {"h264_b_frames", false, "-c:v libx264 -bf 3"},
    {"h264_4_slices", false, "-c:v libx264 -bf 0 -slices 4"},
    {"h264_cavlc", false, "-c:v libx264 -bf 0 -coder 0"},
    {"h264_open_gop", false, "-c:v libx264 -bf 2 -x264-params open-gop=1:keyint=3"},
    {"h264_mbaff", false, "-c:v libx264 -bf 0 -flags +ildct+ilme"},
    {"h264_aud", false, "-c:v libx264 -bf 0 -x264-params aud=1"},
    {"h264_3_byte_start_codes", false, "-c:v libx264 -bf 0", "", false, true},
    {"h264_range_change", false, "-c:v libx264 -bf 0 -x264-params fullrange=off",
     "-color_range pc -x264-params fullrange=on", true},
    {"h264_422", false, "-c:v libx264 -bf 0 -pix_fmt yuv422p", "", false, false, false},
    {"h264_444", false, "-c:v libx264 -bf 0 -pix_fmt yuv444p", "", false, false, false},
    {"h264_10_bit", false, "-c:v libx264 -bf 0 -pix_fmt yuv420p10le", "", false, false, false},
    {"hevc_main", true, "-c:v libx265 -x265-params bframes=0:log-level=none"},
    {"hevc_main10", true, "-c:v libx265 -pix_fmt yuv420p10le -x265-params bframes=0:log-level=none",
     "", false, false, false},
    {"hevc_444", true, "-c:v libx265 -pix_fmt yuv444p -x265-params bframes=0:log-level=none", "",
     false, false, false},
};

Segment make_segment(const MatrixCase& c, bool second) {
  Segment s;
  s.width = second && !c.same_size ? 64 : kWidth;
  s.height = second && !c.same_size ? 48 : kHeight;
  // The extra options come last because the ffmpeg tool lets a repeated option override the
  // earlier one. In the range case the second -x264-params therefore replaces fullrange=off with
  // fullrange=on.
  const std::string args = std::string(c.args) + (second ? std::string(" ") + c.second_args : "");
  s.packets = qc_test::ffmpeg_tool_packets(std::to_string(s.width) + "x" + std::to_string(s.height),
                                           kFrames, args, c.hevc);
  if (c.three_byte_codes) {
    for (Bytes& p : s.packets) p = qc_test::with_start_codes(p, c.hevc, 3);
  }
  return s;
}

Bytes joined(const Segment& s) {
  Bytes out;
  for (const Bytes& p : s.packets) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ffmpeg's own decode of a segment, B, G, R pictures one after another.
std::vector<Bytes> reference_pictures(const Segment& s, bool hevc) {
  // The raw output has no picture boundaries. The loop below cuts it by size, so 92160 bytes at 96
  // x 64 become five pictures, and an incomplete tail is left out.
  const Bytes all = qc_test::decode_stream(joined(s), hevc ? "hevc" : "h264", "bgr24");
  const size_t size = size_t(s.width) * s.height * 3;
  std::vector<Bytes> pictures;
  for (size_t at = 0; at + size <= all.size(); at += size) {
    pictures.emplace_back(all.begin() + long(at), all.begin() + long(at + size));
  }
  return pictures;
}

class StreamMatrix : public ::testing::TestWithParam<MatrixCase> {
 protected:
  // One server serves every case of the suite. DISPLAY has to point at it before a window decoder
  // is opened, since opening takes a window but no display name.
  static void SetUpTestSuite() {
    server_ = new XvfbServer("640x480x24");
    const char* display = std::getenv("DISPLAY");
    // Copied into a string because setenv may invalidate the pointer getenv returned. Null becomes
    // an empty string, which the teardown reads as "was not set".
    saved_display_ = display ? display : "";
    setenv("DISPLAY", server_->display().c_str(), 1);
    windows_ = new XWindows(server_->display());
  }
  static void TearDownTestSuite() {
    // The client goes before the server it is connected to.
    delete windows_;
    delete server_;
    if (saved_display_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved_display_.c_str(), 1);
    }
  }

  static XvfbServer* server_;
  static XWindows* windows_;
  static std::string saved_display_;
};

XvfbServer* StreamMatrix::server_ = nullptr;
XWindows* StreamMatrix::windows_ = nullptr;
std::string StreamMatrix::saved_display_;

TEST_P(StreamMatrix, PlainDecoderMatchesFfmpegAndWindowDecoderShowsOrRefuses) {
  const MatrixCase& c = GetParam();
  ASSERT_TRUE(server_->ok() && windows_->ok());
  const Segment segments[2] = {make_segment(c, false), make_segment(c, true)};
  // One packet per picture is what lets the counts further down be compared with kFrames.
  for (const Segment& s : segments) ASSERT_EQ(s.packets.size(), size_t(kFrames)) << c.args;

  // The plain decoder: every picture it delivers is one of ffmpeg's, in
  // order, at its own size (pictures held back may come after the change).
  struct Reference {
    size_t bytes;
    Bytes picture;
  };
  // Both segments share one list, so a picture of the first that comes out after the size change
  // still finds its reference.
  std::vector<Reference> reference;
  for (int i = 0; i < 2; ++i) {
    const std::vector<Bytes> pictures = reference_pictures(segments[i], c.hevc);
    ASSERT_FALSE(pictures.empty());
    for (const Bytes& p : pictures) reference.push_back({p.size(), p});
  }
  QcVideoDecoder* plain = VideoDecoderOpen(c.hevc ? 1 : 0, 1, kWidth, kHeight, 0, 0);
  ASSERT_NE(plain, nullptr);
  Bytes picture(size_t(kWidth) * kHeight * 3);
  int delivered = 0;
  size_t next = 0;
  for (const Segment& s : segments) {
    for (const Bytes& packet : s.packets) {
      int32_t length = -1;
      ASSERT_TRUE(
          VideoDecode(plain, packet.data(), int32_t(packet.size()), picture.data(), &length));
      // An accepted packet may yield no picture yet, for example while B-frames are being
      // reordered.
      if (length <= 0) continue;
      double best = 0;
      size_t best_at = reference.size();
      // Takes the most similar reference of the same byte count, from next onwards. best_at equal
      // to reference.size() means none was found yet, so the first candidate is taken whatever its
      // PSNR; on a tie the earlier one stays.
      for (size_t i = next; i < reference.size(); ++i) {
        if (reference[i].bytes != size_t(length)) continue;
        const double p =
            qc_test::psnr(picture.data(), reference[i].picture.data(), size_t(length), 1, 1);
        if (best_at == reference.size() || p > best) {
          best = p;
          best_at = i;
        }
      }
      ASSERT_LT(best_at, reference.size()) << "picture " << delivered << " of " << length;
      // 40 dB corresponds to a mean squared error of about 6.5, or some 2.5 levels per sample.
      EXPECT_GT(best, 40) << "picture " << delivered;
      // Moving past the match enforces the order: after a match at 2 only 3 and later count.
      // References may be skipped but never used twice.
      next = best_at + 1;
      ++delivered;
    }
  }
  VideoDecoderClose(plain);
  // Nothing flushes the decoder at the end, so pictures may remain inside it and only one
  // segment's worth is required.
  EXPECT_GE(delivered, kFrames);

  // The window decoder: shown, or refused and ready for the next good stream.
  const uint32_t window = windows_->create(0, 0, 200, 200);
  ::testing::internal::CaptureStdout();
  WindowDecoder* object = open_window_decoder(reinterpret_cast<QcWindowHandle>(uint64_t(window)),
                                              c.hevc ? 1 : 0, kWidth, kHeight);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(object, nullptr);
  // Makes the region the same rectangle that is read back at the end of the test.
  window_change_render_region(object, 0, 0, kWidth, kHeight);
  int shown = 0, refused = 0;
  for (const Segment& s : segments) {
    for (const Bytes& packet : s.packets) {
      int32_t length = -1;
      const bool ok =
          window_decode(object, packet.data(), int(packet.size()), picture.data(), &length, 3);
      // A refused packet and an accepted one without a picture are different outcomes: the latter
      // raises neither counter.
      refused += !ok;
      shown += ok && length > 0;
    }
  }
  if (c.window_shows) {
    EXPECT_EQ(refused, 0);
    EXPECT_GE(shown, kFrames);
  } else {
    EXPECT_GT(refused, 0);
    EXPECT_EQ(shown, 0);
  }
  // The members left out keep their defaults, so this is a plain stream at the first size.
  MatrixCase good{
      "good", c.hevc,
      c.hevc ? "-c:v libx265 -x265-params bframes=0:log-level=none" : "-c:v libx264 -bf 0"};
  const Segment good_stream = make_segment(good, false);
  // Remapping blanks the window, so pixels found there afterwards can only come from the good
  // stream.
  windows_->remap(window);
  int shown_next = 0;
  for (const Bytes& packet : good_stream.packets) {
    int32_t length = -1;
    EXPECT_TRUE(
        window_decode(object, packet.data(), int(packet.size()), picture.data(), &length, 3));
    shown_next += length > 0;
  }
  // Without B-frames each packet gives its picture at once, so the count is exact here.
  EXPECT_EQ(shown_next, kFrames);
  const Bytes pixels = windows_->read(window, 0, 0, kWidth, kHeight);
  bool black = true;
  // Four bytes per pixel; the loop ends at the first pixel with a non-zero first or second byte.
  // An empty read leaves black true and fails the check.
  for (size_t i = 0; i < pixels.size() && black; i += 4) black = !pixels[i] && !pixels[i + 1];
  EXPECT_FALSE(black) << "the next good stream is not in the window";
  release_window_decoder(object);
  windows_->destroy(window);
}

INSTANTIATE_TEST_SUITE_P(Encoders, StreamMatrix, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qc::test
