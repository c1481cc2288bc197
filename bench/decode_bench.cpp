// The video and MJPEG decoders beside libavcodec and swscale driven directly
// with the same settings, in one run. Streams are made by the ffmpeg tool
// (its moving test source), H.264 as a live link sends it: zero latency, no
// B-frames, one key frame per stream.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/av_owned.h"
#include "quelmo_codecs.h"
#include "support/video_streams.h"

namespace {

using qc_test::Bytes;

// Used twice when the stream is made: as the number of frames and as the key-frame distance passed
// to -g. With both at 60 the only key frame falls on frame 0, so the restart after the last packet
// lands on it.
constexpr int kFrames = 60;

// Passed by value to both H.264 benchmarks, and its two numbers form the cache key in h264_stream.
struct Size {
  int width, height;
};

// Runs the ffmpeg tool on the first request for a size and keeps the packets in a static map, so
// BM_Library and BM_Direct decode the same bytes at the same size. Nodes of a std::map do not move
// when others are inserted, so a returned reference stays valid for later callers.
const std::vector<Bytes>& h264_stream(Size size) {
  static std::map<std::pair<int, int>, std::vector<Bytes>> streams;
  // operator[] inserts an empty vector for a new size, and emptiness is the sign that the stream
  // has still to be made.
  auto& packets = streams[{size.width, size.height}];
  if (packets.empty()) {
    packets = qc_test::ffmpeg_tool_packets(
        std::to_string(size.width) + "x" + std::to_string(size.height), kFrames,
        "-c:v libx264 -preset ultrafast -tune zerolatency -g " + std::to_string(kFrames), false);
  }
  return packets;
}

// Packets are fed round and round: the first one holds the parameter sets
// and the key frame, so the stream restarts cleanly.
void BM_Library(benchmark::State& state, Size size, int bytes_per_pixel) {
  // Fetched ahead of the loop so that running the tool does not count as decoding time.
  const std::vector<Bytes>& packets = h264_stream(size);
  QcVideoDecoder* decoder = VideoDecoderOpen(0, 0, size.width, size.height, 0, 0);
  // Four bytes a pixel cover both output formats: 1280x720 takes 3,686,400 bytes as BGRA and
  // 2,764,800 as BGR24. The cast comes first so that the product is formed in size_t.
  std::vector<uint8_t> picture(static_cast<size_t>(size.width) * size.height * 4);
  size_t next = 0;
  for (auto _ : state) {
    const Bytes& packet = packets[next];
    // Wraps to the key frame: with 60 packets, index 59 is followed by 0.
    next = (next + 1) % packets.size();
    // Cleared for each packet, so a length left from the previous picture cannot pass for a new
    // one in the check below.
    int32_t length = 0;
    const QcBool ok =
        bytes_per_pixel == 4
            ? VideoDecodeToRGBA32(decoder, packet.data(), static_cast<int32_t>(packet.size()),
                                  picture.data(), &length)
            : VideoDecode(decoder, packet.data(), static_cast<int32_t>(packet.size()),
                          picture.data(), &length);
    // A call that succeeds without output counts as a failure too. Every packet must give a
    // picture here, since the item count below is simply the number of iterations.
    if (!ok || length == 0) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations());
  VideoDecoderClose(decoder);
}

// The same with libavcodec and swscale: thread count 0 with slice threads (or
// FFmpeg's default frame threads), a bicubic scaler made once, the picture
// scaled straight into the buffer.
void BM_Direct(benchmark::State& state, Size size, int bytes_per_pixel, bool frame_threads) {
  const std::vector<Bytes>& packets = h264_stream(size);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  // Zero lets libavcodec pick the number of threads. Both thread fields have to be set before
  // avcodec_open2, which is where the threads are set up.
  context->thread_count = 0;
  // Slice threads share the work of one picture and add no delay; frame threads decode several
  // pictures at once and hand them out later.
  context->thread_type = frame_threads ? FF_THREAD_FRAME : FF_THREAD_SLICE;
  avcodec_open2(context.get(), codec, nullptr);
  qc::PacketPtr packet(av_packet_alloc());
  qc::FramePtr frame(av_frame_alloc());
  qc::ScalerPtr scaler;
  // Room for four bytes a pixel in either format, plus 256 spare bytes behind the picture.
  std::vector<uint8_t> picture(static_cast<size_t>(size.width) * size.height * 4 + 256);
  const AVPixelFormat format = bytes_per_pixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  size_t next = 0;
  int64_t pictures = 0;
  for (auto _ : state) {
    const Bytes& bytes = packets[next];
    next = (next + 1) % packets.size();
    // AVPacket wants a non-const pointer, though the decoder only reads the data. The packet
    // merely borrows the cached bytes: it has no buffer reference of its own, so nothing here
    // frees them.
    packet->data = const_cast<uint8_t*>(bytes.data());
    packet->size = static_cast<int>(bytes.size());
    avcodec_send_packet(context.get(), packet.get());
    // With frame threads the first packets return no picture while the threads fill up. Such a
    // round skips the scaler and leaves the picture count alone.
    if (avcodec_receive_frame(context.get(), frame.get()) < 0) continue;
    // Size and pixel format are known only once a picture has been decoded, so the scaler is made
    // on the first one and then kept.
    if (!scaler) {
      scaler.reset(sws_getContext(frame->width, frame->height,
                                  static_cast<AVPixelFormat>(frame->format), frame->width,
                                  frame->height, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
    }
    uint8_t* planes[1] = {picture.data()};
    // Rows are packed without padding: a 1920-pixel row is 5760 bytes in BGR24 and 7680 in BGRA.
    const int line_sizes[1] = {frame->width * bytes_per_pixel};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, line_sizes);
    ++pictures;
    benchmark::DoNotOptimize(picture.data());
  }
  // Counts pictures received, not iterations, so rounds without output do not raise the reported
  // rate.
  state.SetItemsProcessed(pictures);
}

constexpr Size k720p{1280, 720};
constexpr Size k1080p{1920, 1080};
constexpr Size k2160p{3840, 2160};
// 1366 is 85 * 16 + 6, while 768 is exactly 48 * 16, so only the width is uneven.
constexpr Size kLaptop{1366, 768};  // no multiple of 16: swscale's exact path

// Name() replaces the name built from the function and capture label with job/implementation/size;
// entries that share job and size are meant to be compared. Real time is used because decoder
// threads do work that the CPU time of the benchmark thread would not show.
BENCHMARK_CAPTURE(BM_Library, VideoDecode_720p, k720p, 3)
    ->Name("H264Decode_BGR24/ours_VideoDecode/1280x720")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Direct, BGR24_720p, k720p, 3, false)
    ->Name("H264Decode_BGR24/libavcodec_swscale/1280x720")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Library, VideoDecodeToRGBA32_720p, k720p, 4)
    ->Name("H264Decode_BGRA/ours_VideoDecodeToRGBA32/1280x720")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Direct, BGRA_720p, k720p, 4, false)
    ->Name("H264Decode_BGRA/libavcodec_swscale/1280x720")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Library, VideoDecode_1080p, k1080p, 3)
    ->Name("H264Decode_BGR24/ours_VideoDecode/1920x1080")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Direct, BGR24_1080p, k1080p, 3, false)
    ->Name("H264Decode_BGR24/libavcodec_swscale/1920x1080")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Library, VideoDecodeToRGBA32_1080p, k1080p, 4)
    ->Name("H264Decode_BGRA/ours_VideoDecodeToRGBA32/1920x1080")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Direct, BGRA_1080p, k1080p, 4, false)
    ->Name("H264Decode_BGRA/libavcodec_swscale/1920x1080")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Library, VideoDecode_2160p, k2160p, 3)
    ->Name("H264Decode_BGR24/ours_VideoDecode/3840x2160")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Direct, BGR24_2160p, k2160p, 3, false)
    ->Name("H264Decode_BGR24/libavcodec_swscale/3840x2160")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Library, VideoDecodeToRGBA32_2160p, k2160p, 4)
    ->Name("H264Decode_BGRA/ours_VideoDecodeToRGBA32/3840x2160")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Direct, BGRA_2160p, k2160p, 4, false)
    ->Name("H264Decode_BGRA/libavcodec_swscale/3840x2160")
    ->UseRealTime();
// For the record: frame threads (more throughput, one picture of delay per
// thread) and a width swscale's fast path gets wrong.
BENCHMARK_CAPTURE(BM_Direct, BGRA_1080p_frame_threads, k1080p, 4, true)
    ->Name("H264Decode_BGRA/libavcodec_frame_threads_swscale/1920x1080")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Library, VideoDecodeToRGBA32_1366x768, kLaptop, 4)
    ->Name("H264Decode_BGRA/ours_VideoDecodeToRGBA32/1366x768")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Direct, BGRA_1366x768_fast_path, kLaptop, 4, false)
    ->Name("H264Decode_BGRA/libavcodec_swscale_fast_path/1366x768")
    ->UseRealTime();

// Keeps one JPEG per pixel format, made on first use, and both MJPEG benchmarks decode it
// repeatedly. The picture size is fixed at 1280x720, which their buffers rely on.
const Bytes& camera_jpeg(const std::string& pix_fmt) {
  static std::map<std::string, Bytes> images;
  Bytes& jpeg = images[pix_fmt];
  if (jpeg.empty()) jpeg = qc_test::ffmpeg_tool_jpeg("1280x720", pix_fmt);
  return jpeg;
}

void BM_MJpegLibrary(benchmark::State& state, const char* pix_fmt) {
  const Bytes& jpeg = camera_jpeg(pix_fmt);
  QcMJpegDecoder* decoder = OpenMJpegDecoder(1280, 720, 0, 0);
  // One decode call fills both buffers: 3,686,400 bytes of colour and 1,382,400 of I420, the
  // latter being a full luma plane and two quarter-size chroma planes.
  std::vector<uint8_t> colour(1280 * 720 * 4), i420(1280 * 720 * 3 / 2);
  for (auto _ : state) {
    if (!DecodeMJpegToRGBA32(decoder, jpeg.data(), static_cast<int32_t>(jpeg.size()), 0,
                             colour.data(), i420.data())) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(colour.data());
    benchmark::DoNotOptimize(i420.data());
  }
  state.SetItemsProcessed(state.iterations());
  CloseMJpegDecoder(decoder);
}

// The same directly: decode, scale to BGRA, and copy the planes (the even
// chroma rows for 4:2:2) from the frame into the I420 buffer.
void BM_MJpegDirect(benchmark::State& state, const char* pix_fmt) {
  const Bytes& jpeg = camera_jpeg(pix_fmt);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  avcodec_open2(context.get(), codec, nullptr);
  qc::PacketPtr packet(av_packet_alloc());
  qc::FramePtr frame(av_frame_alloc());
  qc::ScalerPtr scaler;
  std::vector<uint8_t> colour(1280 * 720 * 4 + 256), i420(1280 * 720 * 3 / 2);
  for (auto _ : state) {
    packet->data = const_cast<uint8_t*>(jpeg.data());
    packet->size = static_cast<int>(jpeg.size());
    avcodec_send_packet(context.get(), packet.get());
    avcodec_receive_frame(context.get(), frame.get());
    // The copies below follow the size of the decoded frame, but the buffers are sized for
    // 1280x720, so the JPEG must not be larger.
    const int w = frame->width, h = frame->height;
    if (!scaler) {
      scaler.reset(sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                  AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    }
    uint8_t* planes[1] = {colour.data()};
    const int line_sizes[1] = {w * 4};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, h, planes, line_sizes);
    // 4:2:2 chroma has as many rows as luma, while I420 keeps half of them. Step 2 takes rows 0,
    // 2, 4 and so on, ending at row 718 of 720; 4:2:0 already has 360 rows and is read with step
    // 1.
    const int step = frame->format == AV_PIX_FMT_YUVJ422P ? 2 : 1;
    // Copied row by row because the decoder may pad its rows, making linesize larger than the
    // width, while the I420 buffer has no padding.
    for (int y = 0; y < h; ++y) {
      std::memcpy(&i420[static_cast<size_t>(y) * w], frame->data[0] + y * frame->linesize[0], w);
    }
    for (int p = 1; p < 3; ++p) {
      // U starts after the luma plane and V a quarter plane later: at 1280x720 these are offsets
      // 921,600 and 1,152,000.
      uint8_t* out = i420.data() + (p == 1 ? w * h : w * h * 5 / 4);
      for (int y = 0; y < h / 2; ++y) {
        std::memcpy(out + y * (w / 2), frame->data[p] + y * step * frame->linesize[p], w / 2);
      }
    }
    benchmark::DoNotOptimize(colour.data());
    benchmark::DoNotOptimize(i420.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_MJpegLibrary, DecodeMJpegToRGBA32_both_720p_422, "yuvj422p")
    ->Name("MJpegDecode_BGRA_I420/ours_DecodeMJpegToRGBA32/1280x720_422")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MJpegDirect, both_720p_422, "yuvj422p")
    ->Name("MJpegDecode_BGRA_I420/libavcodec_swscale/1280x720_422")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MJpegLibrary, DecodeMJpegToRGBA32_both_720p_420, "yuvj420p")
    ->Name("MJpegDecode_BGRA_I420/ours_DecodeMJpegToRGBA32/1280x720_420")
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MJpegDirect, both_720p_420, "yuvj420p")
    ->Name("MJpegDecode_BGRA_I420/libavcodec_swscale/1280x720_420")
    ->UseRealTime();

}  // namespace
