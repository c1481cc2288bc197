// The encoder's packed inputs: the picture handed to the encoder is exactly
// what the scaler makes of the frame, and the caller's frame is read only
// within its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "convert/bgra_i420_exact.h"
#include "frame/av_owned.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
}
#include "quelmo_codecs.h"
#include "support/guarded_buffer.h"
#include "support/video_pictures.h"
#include "video_encode/encoder_run.h"
#include "video_encode/frame_fill.h"
#include "video_encode/video_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct EncoderCloser {
  void operator()(QcVideoEncoder* e) const { VideoEncoderClose(e); }
};
using EncoderPtr = std::unique_ptr<QcVideoEncoder, EncoderCloser>;

qc::VideoEncoder* object_of(QcVideoEncoder* encoder) {
  return reinterpret_cast<qc::VideoEncoder*>(encoder);
}

// A software H.264 encoder: 4:2:0, or 4:4:4 with full chroma.
EncoderPtr open_encoder(bool full_chroma, int width, int height) {
  return EncoderPtr(VideoEncoderOpen2(full_chroma, 0, 0, 0, width, height, 30, 60, 23, 0, 0));
}

bool encode(QcVideoEncoder* encoder, const uint8_t* frame, int width, int height,
            int bytes_per_pixel) {
  Bytes packet(1 << 20);
  int32_t length = 0;
  const auto call = bytes_per_pixel == 3 ? VideoEncodeRGB24 : VideoEncodeRGBA32;
  return call(encoder, frame, width * height * bytes_per_pixel, 1, packet.data(), &length) != 0 &&
         length > 0;
}

// The visible bytes of each plane of `frame`, plane after plane.
Bytes visible_planes(const AVFrame& frame) {
  const int w = frame.width, h = frame.height;
  struct Plane {
    int row_bytes, rows;
  };
  std::vector<Plane> planes;
  switch (frame.format) {
    case AV_PIX_FMT_YUV420P:
      planes = {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
      break;
    case AV_PIX_FMT_YUV444P:
      planes = {{w, h}, {w, h}, {w, h}};
      break;
    case AV_PIX_FMT_NV12:
      planes = {{w, h}, {w, h / 2}};
      break;
  }
  Bytes out;
  for (size_t p = 0; p < planes.size(); ++p) {
    for (int r = 0; r < planes[p].rows; ++r) {
      const uint8_t* row = frame.data[p] + static_cast<ptrdiff_t>(r) * frame.linesize[p];
      out.insert(out.end(), row, row + planes[p].row_bytes);
    }
  }
  return out;
}

qc::FramePtr make_frame(AVPixelFormat format, int width, int height) {
  qc::FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), qc::encoder_frame_alignment(width)) < 0) return nullptr;
  return frame;
}

// The scaler on its own, in one call, given room to overrun the source.
Bytes scaled_directly(const Bytes& packed, int bytes_per_pixel, AVPixelFormat format, int width,
                      int height) {
  const qc::ScalerPtr sws(
      sws_getContext(width, height, bytes_per_pixel == 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA,
                     width, height, format, SWS_BILINEAR, nullptr, nullptr, nullptr));
  Bytes padded = packed;
  padded.resize(packed.size() + 256);
  const qc::FramePtr frame = make_frame(format, width, height);
  const uint8_t* const in[1] = {padded.data()};
  const int in_stride[1] = {width * bytes_per_pixel};
  sws_scale(sws.get(), in, in_stride, 0, height, frame->data, frame->linesize);
  return visible_planes(*frame);
}

struct Size {
  int width, height;
};
// Narrow and odd-ish widths, heights that give the head slice an odd start
// (a BGR24 row of 2 pixels needs 11 tail rows), and sizes with no head at all.
const Size kSizes[] = {{2, 16}, {2, 2}, {6, 10}, {14, 8}, {30, 6}, {64, 4}, {318, 8}, {100, 60}};

TEST(PackedInput, EncodesTheScalersOwnPicture) {
  // Each encoder takes BGRA, BGR24, BGRA again: the second change of layout
  // remakes the scaler and its tail too.
  for (const bool full_chroma : {false, true}) {
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message()
                   << s.width << "x" << s.height << (full_chroma ? " 4:4:4" : " 4:2:0"));
      const EncoderPtr encoder = open_encoder(full_chroma, s.width, s.height);
      ASSERT_TRUE(encoder);
      const AVFrame& working = *object_of(encoder.get())->working_frame;
      const auto format = static_cast<AVPixelFormat>(working.format);
      int index = 0;
      for (const int bytes_per_pixel : {4, 3, 4}) {
        const Bytes frame = qc_test::make_bgr_picture(s.width, s.height, index++, bytes_per_pixel);
        ASSERT_TRUE(encode(encoder.get(), frame.data(), s.width, s.height, bytes_per_pixel));
        EXPECT_EQ(visible_planes(working),
                  scaled_directly(frame, bytes_per_pixel, format, s.width, s.height))
            << bytes_per_pixel << " bytes per pixel";
      }
    }
  }
}

TEST(PackedInput, FillsAnNv12FrameWithTheScalersOwnPicture) {
  // NV12 is the Intel encoders' frame; the fill is the same without one.
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    qc::VideoEncoder encoder;
    encoder.working_frame = make_frame(AV_PIX_FMT_NV12, s.width, s.height);
    ASSERT_TRUE(encoder.working_frame);
    for (const int bytes_per_pixel : {3, 4}) {
      const Bytes frame = qc_test::make_bgr_picture(s.width, s.height, 1, bytes_per_pixel);
      ASSERT_TRUE(qc::fill_frame_from_packed(encoder, frame.data(), bytes_per_pixel));
      EXPECT_EQ(visible_planes(*encoder.working_frame),
                scaled_directly(frame, bytes_per_pixel, AV_PIX_FMT_NV12, s.width, s.height))
          << bytes_per_pixel << " bytes per pixel";
    }
  }
}

TEST(PackedInput, LargeFramesGiveTheSingleThreadScalersBytes) {
  // Frames large enough to be converted on several threads (widths of a
  // multiple of 64), beside widths whose half is odd and narrow ones, which
  // stay on one: every working frame holds the bytes of one single-thread
  // scaler call, frame after frame, and the caller's frame is read only
  // within its bytes.
  const Size sizes[] = {{640, 480},  {1280, 720}, {1366, 768}, {1920, 1080},
                        {1000, 130}, {2560, 128}, {30, 600},   {64, 256}};
  const bool several_cores = av_cpu_count() > 1;
  for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_NV12}) {
    for (const Size& s : sizes) {
      qc::VideoEncoder encoder;
      encoder.working_frame = make_frame(format, s.width, s.height);
      ASSERT_TRUE(encoder.working_frame);
      for (const int bytes_per_pixel : {4, 3}) {
        SCOPED_TRACE(testing::Message()
                     << s.width << "x" << s.height << " " << av_get_pix_fmt_name(format) << ", "
                     << bytes_per_pixel << " bytes per pixel");
        for (int index = 0; index < 2; ++index) {
          const Bytes picture =
              qc_test::make_bgr_picture(s.width, s.height, index, bytes_per_pixel);
          qc_test::GuardedBuffer frame(picture.size());
          std::memcpy(frame.data(), picture.data(), picture.size());
          ASSERT_TRUE(qc::fill_frame_from_packed(encoder, frame.data(), bytes_per_pixel));
          ASSERT_EQ(visible_planes(*encoder.working_frame),
                    scaled_directly(picture, bytes_per_pixel, format, s.width, s.height));
        }
        // Same-size BGRA to YUV420P goes through the exact kernel instead,
        // where this machine's swscale is the one it mirrors (x86-64).
        const bool exact = encoder.packed_scaler.exact != nullptr;
        EXPECT_EQ(exact, qc::exact_bgra_to_i420_proven() && bytes_per_pixel == 4 &&
                             format == AV_PIX_FMT_YUV420P);
        // A scaler exactly where the kernel does not convert.
        EXPECT_NE(encoder.packed_scaler.scaler != nullptr, exact);
        const bool threaded = encoder.packed_scaler.threads > 1;
        EXPECT_EQ(threaded, several_cores && bytes_per_pixel == 4 && !exact && s.width % 64 == 0 &&
                                s.height >= 128);
      }
    }
  }
}

TEST(PackedInput, ReadsNothingPastTheCallersFrame) {
  // The frame ends at an inaccessible page; FFmpeg is not instrumented, so
  // this is what catches its row readers running past the last pixel (BGRA
  // rows under 8 pixels, and BGR24 rows of any width into 4:4:4 or NV12).
  const Size sizes[] = {{2, 16}, {6, 8}, {14, 6}, {30, 4}, {318, 4}, {1366, 4}};
  for (const bool full_chroma : {false, true}) {
    for (const Size& s : sizes) {
      const EncoderPtr encoder = open_encoder(full_chroma, s.width, s.height);
      ASSERT_TRUE(encoder);
      for (const int bytes_per_pixel : {3, 4}) {
        SCOPED_TRACE(testing::Message()
                     << s.width << "x" << s.height << (full_chroma ? " 4:4:4, " : " 4:2:0, ")
                     << bytes_per_pixel << " bytes per pixel");
        const Bytes picture = qc_test::make_bgr_picture(s.width, s.height, 0, bytes_per_pixel);
        qc_test::GuardedBuffer frame(picture.size());
        std::memcpy(frame.data(), picture.data(), picture.size());
        EXPECT_TRUE(encode(encoder.get(), frame.data(), s.width, s.height, bytes_per_pixel));
      }
    }
  }
}

TEST(PackedInput, NarrowNv12FramesReadNothingPastTheCallersFrame) {
  for (const int width : {2, 6, 14, 30}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    qc::VideoEncoder encoder;
    encoder.working_frame = make_frame(AV_PIX_FMT_NV12, width, 4);
    ASSERT_TRUE(encoder.working_frame);
    for (const int bytes_per_pixel : {3, 4}) {
      qc_test::GuardedBuffer frame(static_cast<size_t>(width) * 4 * bytes_per_pixel, 90);
      EXPECT_TRUE(qc::fill_frame_from_packed(encoder, frame.data(), bytes_per_pixel));
    }
  }
}

}  // namespace
