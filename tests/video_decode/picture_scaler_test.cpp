// The decoders' conversion to packed B, G, R(, A) through swscale.
#include "video_decode/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "support/guarded_buffer.h"
#include "support/picture_compare.h"
#include "support/video_streams.h"

namespace {

qc::FramePtr test_picture(int width, int height, AVPixelFormat format) {
  qc::FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  for (int p = 0; p < 4 && frame->data[p]; ++p) {
    const int rows = p == 0 ? height : AV_CEIL_RSHIFT(height, descriptor->log2_chroma_h);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < frame->linesize[p]; ++x) {
        frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(x * 7 + y * 13 + p * 50);
      }
    }
  }
  return frame;
}

// swscale driven directly with the library's flags, given rows with room to
// spare.
std::vector<uint8_t> reference(const AVFrame& frame, AVPixelFormat destination, int bpp) {
  SwsContext* scaler = sws_getContext(
      frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
      frame.height, destination, qc::picture_scaler_flags(frame.width), nullptr, nullptr, nullptr);
  const size_t row = static_cast<size_t>(frame.width) * bpp, roomy_row = row + 256;
  std::vector<uint8_t> roomy(roomy_row * (frame.height + 1));
  uint8_t* planes[1] = {roomy.data()};
  const int line_sizes[1] = {static_cast<int>(roomy_row)};
  sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, line_sizes);
  sws_freeContext(scaler);
  std::vector<uint8_t> out(row * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    std::memcpy(&out[y * row], &roomy[y * roomy_row], row);
  }
  return out;
}

// Every width from 2 to 66 and both height parities, on one object whose
// scaler is remade for each new shape: every byte of the picture is written
// (two buffers filled differently come out the same), it is what swscale
// gives when it has room to spare, and nothing lands behind it.
TEST(PictureScaler, EveryWidthConvertsEveryPixelWithinTheBuffer) {
  qc::PictureScaler object;
  for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P,
                               AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NV12}) {
    for (auto [destination, bpp] : {std::pair{AV_PIX_FMT_BGR24, 3}, {AV_PIX_FMT_BGRA, 4}}) {
      for (int width = 2; width <= 66; ++width) {
        for (int height : {16, 17}) {
          SCOPED_TRACE(testing::Message() << "format " << format << " to " << destination << " "
                                          << width << "x" << height);
          qc::FramePtr frame = test_picture(width, height, format);
          const size_t size = static_cast<size_t>(width) * height * bpp;
          qc_test::GuardedBuffer zeros(size, 0x00), ones(size, 0xFF);
          ASSERT_TRUE(qc::scale_picture_to_packed(object, *frame, destination, zeros.data()));
          ASSERT_TRUE(qc::scale_picture_to_packed(object, *frame, destination, ones.data()));
          ASSERT_TRUE(zeros.guard_intact());
          ASSERT_TRUE(ones.guard_intact());
          ASSERT_EQ(0, std::memcmp(zeros.data(), ones.data(), size));
          const std::vector<uint8_t> want = reference(*frame, destination, bpp);
          ASSERT_EQ(0, std::memcmp(zeros.data(), want.data(), size));
          EXPECT_EQ(object.source, (qc::PictureShape{width, height, format}));
          EXPECT_EQ(object.destination, destination);
        }
      }
    }
  }
}

// What this library's encoders and JPEG cameras say (BT.601, limited or by
// the YUVJ format full range) converts byte for byte as an unmarked picture
// does; another matrix or range converts otherwise, through a scaler made
// anew on the same object.
TEST(PictureScaler, Bt601DescriptionsConvertAsUnmarkedPicturesDo) {
  struct Case {
    AVPixelFormat format;
    AVColorSpace matrix;
    AVColorRange range;
    bool as_unmarked;
  };
  const Case cases[] = {
      {AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, true},
      {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, true},
      {AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, true},
      {AV_PIX_FMT_YUV420P, AVCOL_SPC_RGB, AVCOL_RANGE_UNSPECIFIED, true},
      {AV_PIX_FMT_YUVJ422P, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, true},
      {AV_PIX_FMT_NV12, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, true},
      {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, false},
      {AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, false},
      {AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_JPEG, false},
      {AV_PIX_FMT_NV12, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, false},
  };
  qc::PictureScaler object;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << av_get_pix_fmt_name(c.format) << " " << av_color_space_name(c.matrix) << " "
                 << av_color_range_name(c.range));
    qc::FramePtr frame = test_picture(64, 16, c.format);
    const std::vector<uint8_t> unmarked = reference(*frame, AV_PIX_FMT_BGR24, 3);
    frame->colorspace = c.matrix;
    frame->color_range = c.range;
    std::vector<uint8_t> out(unmarked.size());
    ASSERT_TRUE(qc::scale_picture_to_packed(object, *frame, AV_PIX_FMT_BGR24, out.data()));
    EXPECT_EQ(out == unmarked, c.as_unmarked);
  }
}

TEST(PictureScaler, KeepsItsScalerForPicturesOfTheSameShape) {
  qc::PictureScaler object;
  qc::FramePtr a = test_picture(64, 32, AV_PIX_FMT_YUV420P);
  qc::FramePtr b = test_picture(64, 32, AV_PIX_FMT_YUV420P);
  SwsContext* first = qc::scaler_for_picture(object, *a, AV_PIX_FMT_BGRA);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(qc::scaler_for_picture(object, *b, AV_PIX_FMT_BGRA), first);
  // A format swscale cannot read leaves no scaler behind.
  qc::FramePtr hardware(av_frame_alloc());
  hardware->format = AV_PIX_FMT_CUDA;
  hardware->width = 64;
  hardware->height = 32;
  EXPECT_EQ(qc::scaler_for_picture(object, *hardware, AV_PIX_FMT_BGRA), nullptr);
  EXPECT_EQ(object.scaler, nullptr);
}

}  // namespace

namespace {

// The exact NV12 kernel counted as unproven for a scope, as on a machine
// whose swscale failed its probe.
class ScopedSwscaleOnly {
 public:
  explicit ScopedSwscaleOnly(bool on) { qc::refuse_exact_nv12_to_rgb_for_testing(on); }
  ~ScopedSwscaleOnly() { qc::refuse_exact_nv12_to_rgb_for_testing(false); }
  ScopedSwscaleOnly(const ScopedSwscaleOnly&) = delete;
  ScopedSwscaleOnly& operator=(const ScopedSwscaleOnly&) = delete;
};

// The window decoder's download converts on swscale's slice threads (or the
// exact kernel's bands): for every thread count, size (widths on and off the
// 16-pixel blocks, odd heights) and colour description, the bytes are those
// of one thread, and nothing lands behind the picture.
TEST(PictureScaler, ThreadedConversionGivesTheSingleThreadBytes) {
  struct Size {
    int width, height;
  };
  const qc::PictureColour colours[] = {{}, {AVCOL_SPC_BT709, 0}, {AVCOL_SPC_BT709, 1}};
  for (const bool swscale_only : {false, true}) {
    const ScopedSwscaleOnly scope(swscale_only);
    for (auto [destination, bpp] : {std::pair{AV_PIX_FMT_BGR24, 3}, {AV_PIX_FMT_BGRA, 4}}) {
      for (const Size size : {Size{1280, 720}, Size{1922, 1080}, Size{642, 361}, Size{34, 17}}) {
        const qc::FramePtr frame = test_picture(size.width, size.height, AV_PIX_FMT_NV12);
        const size_t bytes = static_cast<size_t>(size.width) * size.height * bpp;
        for (const qc::PictureColour& colour : colours) {
          qc::PictureScaler single;
          qc_test::GuardedBuffer want(bytes, 0x00);
          ASSERT_TRUE(
              qc::scale_picture_to_packed(single, *frame, colour, destination, want.data()));
          for (int threads : {2, 5, 8}) {
            SCOPED_TRACE(testing::Message()
                         << (swscale_only ? "swscale " : "") << destination << " " << size.width
                         << "x" << size.height << " matrix " << colour.matrix << " range "
                         << colour.full_range << " threads " << threads);
            qc::PictureScaler threaded;
            threaded.threads = threads;
            qc_test::GuardedBuffer got(bytes, 0xFF);
            for (int call = 0; call < 2; ++call) {  // the kept scaler and output frame again
              ASSERT_TRUE(
                  qc::scale_picture_to_packed(threaded, *frame, colour, destination, got.data()));
              ASSERT_TRUE(got.guard_intact());
              ASSERT_TRUE(qc_test::same_picture(want.data(), got.data(), size.width, size.height,
                                                size.width * bpp, bpp, "against one thread"));
            }
          }
        }
      }
    }
  }
}

// NV12 to packed RGB runs the exact kernel where it is proven, and swscale
// wherever it is not (another format, an odd width, a short picture, or a
// machine whose swscale failed the kernel's probe): the same bytes either
// way, on the download's threads or one.
TEST(PictureScaler, Nv12TakesTheExactKernelOnlyWhereProven) {
  struct Case {
    int width, height;
    AVPixelFormat format;
    bool exact;
  };
#if defined(__x86_64__)
  const bool x86 = true;
#else
  const bool x86 = false;
#endif
  const Case cases[] = {{1280, 720, AV_PIX_FMT_NV12, x86}, {642, 361, AV_PIX_FMT_NV12, x86},
                        {34, 9, AV_PIX_FMT_NV12, x86},     {34, 8, AV_PIX_FMT_NV12, false},
                        {65, 17, AV_PIX_FMT_NV12, false},  {64, 16, AV_PIX_FMT_YUV420P, false}};
  const qc::PictureColour colours[] = {{}, {AVCOL_SPC_BT709, 0}, {AVCOL_SPC_BT2020_NCL, 1}};
  for (auto [destination, bpp] : {std::pair{AV_PIX_FMT_BGR24, 3}, {AV_PIX_FMT_BGRA, 4}}) {
    for (const Case& c : cases) {
      const qc::FramePtr frame = test_picture(c.width, c.height, c.format);
      const size_t bytes = static_cast<size_t>(c.width) * c.height * bpp;
      for (const qc::PictureColour& colour : colours) {
        SCOPED_TRACE(testing::Message()
                     << destination << " " << av_get_pix_fmt_name(c.format) << " " << c.width << "x"
                     << c.height << " matrix " << colour.matrix << " range " << colour.full_range);
        qc::PictureScaler refused;
        qc_test::GuardedBuffer want(bytes, 0x00);
        {
          const ScopedSwscaleOnly scope(true);
          ASSERT_TRUE(
              qc::scale_picture_to_packed(refused, *frame, colour, destination, want.data()));
        }
        EXPECT_EQ(refused.exact, nullptr);
        if (colour == qc::PictureColour{}) {
          const std::vector<uint8_t> direct = reference(*frame, destination, bpp);
          ASSERT_EQ(0, std::memcmp(want.data(), direct.data(), bytes));
        }
        for (const int threads : {1, 5}) {
          qc::PictureScaler object;
          object.threads = threads;
          qc_test::GuardedBuffer got(bytes, 0xFF);
          ASSERT_TRUE(qc::scale_picture_to_packed(object, *frame, colour, destination, got.data()));
          EXPECT_EQ(object.exact != nullptr, c.exact);
          ASSERT_TRUE(qc_test::same_picture(want.data(), got.data(), c.width, c.height,
                                            c.width * bpp, bpp, "against swscale alone"));
        }
      }
    }
  }
}

}  // namespace
