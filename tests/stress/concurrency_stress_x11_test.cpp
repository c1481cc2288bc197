// Many threads at once, each with its own objects of every kind, opening,
// working and closing them in loops, while the colour tables are built for
// the first time and the last error code is written and read. The
// ThreadSanitizer build runs this program; every build checks the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "convert/yuv_to_rgb_tables.h"
#include "quelmo_codecs.h"
#include "support/video_streams.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "targets/seed_streams.h"

namespace {

// Also the number of windows made and the latch's count, so one constant changes all three
// together. Window t is placed at (20t, 10t) with size 160x120, so the eighth ends at (300, 190),
// still inside the 320x240 screen. A larger count would need that layout checked again.
constexpr int kThreads = 8;
constexpr int kRounds = 8;
// Both sides have to stay even, because the chroma planes and the scaler's target use half of
// each. At 32x16 the luma plane takes 512 bytes, U starts at 512, V at 640, and the whole picture
// is 768 bytes.
constexpr int kPictureWidth = 32;
constexpr int kPictureHeight = 16;

// Interleaved 16-bit PCM of a tone in every channel.
std::vector<uint8_t> tone_bytes(int rate, int channels, int samples) {
  // `samples` counts per channel, so two channels of 1024 samples need 4096 bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(samples * channels * 2));
  for (int i = 0; i < samples; ++i) {
    const auto v =
        static_cast<int16_t>(6000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
    for (int c = 0; c < channels; ++c) {
      const size_t at = static_cast<size_t>((i * channels + c) * 2);
      // Low byte first, written by hand, so the layout doesn't depend on the host's byte order.
      bytes[at] = static_cast<uint8_t>(v & 0xFF);
      bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
  }
  return bytes;
}

// The totals for one kind, added to by all threads at once, hence the atomics. They make the
// struct neither copyable nor movable, so a vector of these must get its full size when
// constructed.
struct Counts {
  std::atomic<long> operations{0};
  std::atomic<long> failures{0};
};

// One kind of object: open it, work it, close it. Returns the calls made and
// whether every result was the expected one.
struct Kind {
  const char* name;
  // One function object is shared by all threads and may run on several at the same time. Whatever
  // it captures must therefore be read-only while they run; anything mutable belongs inside the
  // round. `calls` is added to, not set, so the caller starts it at zero.
  std::function<bool(int thread, long& calls)> round;
};

bool audio_codec_round(int opus, int rate, int channels, int frame, long& calls) {
  QcAudioCodec* encoder = AudioCodec_OpenEncoder(opus, rate, channels, frame);
  QcAudioCodec* decoder = AudioCodec_OpenDecoder(opus, rate, channels, frame);
  calls += 2;
  bool ok = encoder && decoder;
  const int blocks = 4;
  const auto pcm = tone_bytes(rate, channels, frame * blocks);
  const int block_bytes = channels * frame * 2;
  // The sum of both codecs' limits, so one buffer is large enough whichever codec `opus` selects.
  std::vector<uint8_t> packet(QC_OPUS_MAX_PACKET_BYTES + QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL * 8);
  std::vector<uint8_t> decoded(static_cast<size_t>(block_bytes));
  int decoded_blocks = 0;
  for (int b = 0; ok && b < blocks; ++b) {
    int32_t length = 0;
    ok = AudioCodec_Encode(encoder, pcm.data() + b * block_bytes, block_bytes, packet.data(),
                           &length) != 0;
    ++calls;
    // A length of zero with a successful return means the encoder has no packet to give yet. That
    // is no failure: the block is skipped and the loop goes on with `ok` still true.
    if (!ok || length == 0) continue;
    int32_t out_length = 0;
    ok = AudioCodec_Decode(decoder, packet.data(), length, decoded.data(), &out_length) != 0;
    ++calls;
    if (out_length > 0) ++decoded_blocks;
  }
  AudioCodec_CloseCodec(encoder);
  AudioCodec_CloseCodec(decoder);
  calls += 2;
  // Up to two of the four blocks may yield no sound, which leaves room for a codec that holds back
  // its first output. A failed open also ends here as false, since the loop never ran.
  return ok && decoded_blocks >= blocks - 2;
}

bool resampler_round(int rate, int channels, int bits, long& calls) {
  QcAudioResampler* resampler = AudioResamplerOpen(rate, channels, bits);
  ++calls;
  bool ok = resampler != nullptr;
  // Ten milliseconds of input per call: 44100 Hz gives 441 samples, which in 16-bit stereo is 1764
  // bytes.
  const int samples = rate / 100;
  std::vector<uint8_t> input(static_cast<size_t>(samples * channels * (bits / 8)), 0);
  std::vector<uint8_t> output(320);
  // Counting in the loop header includes a call that fails, because the increment still runs
  // before `ok` is tested again.
  for (int b = 0; ok && b < 4; ++b, ++calls) {
    ok = AudioResamplerAction10ms(resampler, input.data(), 0, output.data()) != 0;
  }
  AudioResamplerClose(resampler);
  ++calls;
  return ok;
}

bool speex_round(int frame, long& calls) {
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(16000, frame, 200, 8, 1, 1, 1);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize2(16000, frame);
  calls += 2;
  bool ok = encoder && decoder;
  const auto pcm_bytes = tone_bytes(16000, 1, frame * 4);
  std::vector<int16_t> pcm(pcm_bytes.size() / 2);
  // The copy takes the low-byte-first bytes as native 16-bit samples, which gives the same tone on
  // a little-endian host.
  std::memcpy(pcm.data(), pcm_bytes.data(), pcm_bytes.size());
  std::vector<int16_t> decoded(static_cast<size_t>(frame));
  uint8_t packet[200];
  for (int f = 0; ok && f < 4; ++f) {
    const int bytes = SpeexEncode(encoder, pcm.data() + f * frame, packet);
    // The decoder has to return exactly one frame of samples for each packet, so unlike the codec
    // round this one tolerates no delayed output.
    ok = SpeexDecode(decoder, bytes, packet, decoded.data()) == frame;
    calls += 2;
  }
  SpeexEncoderDispose(encoder);
  SpeexDecoderDispose(decoder);
  calls += 2;
  return ok;
}

// The I420 picture every thread converts, and the bytes the colour rule gives
// for it, computed without the tables.
struct Picture {
  std::vector<uint8_t> i420;
  std::vector<uint8_t> rgba;
  // The other converters' results, taken before the threads start (and so
  // before the tables exist).
  std::vector<uint8_t> yuy2, yuy2_rgba, yuy2_i420, rgb_i420, scaled_i420;
};

// Fills only `i420` and `rgba`. The caller must fill `yuy2` and then run the other conversions
// before the picture is complete.
Picture make_picture() {
  Picture p;
  const int w = kPictureWidth, h = kPictureHeight;
  p.i420.resize(static_cast<size_t>(w * h * 3 / 2));
  // The cast wraps modulo 256, and as 29 is odd the bytes pass through all 256 values before
  // repeating. Byte 9, for instance, is 268 and becomes 12.
  for (size_t i = 0; i < p.i420.size(); ++i) p.i420[i] = static_cast<uint8_t>(i * 29 + 7);
  p.rgba.resize(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t Y = p.i420[static_cast<size_t>(y * w + x)];
      // Each chroma sample serves a 2x2 block of pixels. For x = 5, y = 3 the luma is byte 101, U
      // is 512 + 16 + 2 = 530 and V is 640 + 16 + 2 = 658.
      const uint8_t U = p.i420[static_cast<size_t>(w * h + (y / 2) * (w / 2) + x / 2)];
      const uint8_t V = p.i420[static_cast<size_t>(w * h * 5 / 4 + (y / 2) * (w / 2) + x / 2)];
      const qc::Rgb rgb = qc::yuv_to_rgb_by_rule(Y, U, V);
      uint8_t* out = &p.rgba[static_cast<size_t>((y * w + x) * 4)];
      out[0] = rgb.r;
      out[1] = rgb.g;
      out[2] = rgb.b;
      out[3] = 255;
    }
  }
  return p;
}

// The YUY2, RGB to I420 and scaler conversions of the picture's bytes.
void other_conversions(const Picture& p, std::vector<uint8_t>& yuy2_rgba,
                       std::vector<uint8_t>& yuy2_i420, std::vector<uint8_t>& rgb_i420,
                       std::vector<uint8_t>& scaled_i420) {
  const int w = kPictureWidth, h = kPictureHeight;
  // The outputs may be members of `p` itself, as when the test takes its reference results. That
  // works because the inputs, `yuy2` and `rgba`, are not among the vectors resized here.
  yuy2_rgba.assign(size_t(w * h * 4), 0);
  yuy2_i420.assign(size_t(w * h * 3 / 2), 0);
  rgb_i420.assign(size_t(w * h * 3 / 2), 0);
  scaled_i420.assign(size_t(w / 2 * h / 2 * 3 / 2), 0);
  ConvertYUY2toRGBA32(w, h, p.yuy2.data(), yuy2_rgba.data(), yuy2_i420.data(), 1, 1, 1);
  RGBA32toYUV420P(w, h, p.rgba.data(), rgb_i420.data());
  QcRgba32ToI420Converter* scaler = RGBA32toI420ConverterOpen(w, h, w / 2, h / 2);
  RGBA32toI420ConverterAction(scaler, p.rgba.data(), scaled_i420.data());
  RGBA32toI420ConverterClose(scaler);
}

bool convert_round(const Picture& picture, long& calls) {
  std::vector<uint8_t> rgba(picture.rgba.size(), 0);
  bool ok = true;
  // The repeats let conversions fall before, during and after the table build. The result must be
  // the same bytes in all three cases, so the comparison is exact, with no tolerance.
  for (int i = 0; i < 4; ++i, ++calls) {
    YUV420PtoRGBA32(picture.i420.data(), rgba.data(), kPictureWidth, kPictureHeight);
    ok = ok && rgba == picture.rgba;
  }
  std::vector<uint8_t> yuy2_rgba, yuy2_i420, rgb_i420, scaled_i420;
  other_conversions(picture, yuy2_rgba, yuy2_i420, rgb_i420, scaled_i420);
  // The five exports called by `other_conversions`, which doesn't count them itself: two direct
  // conversions and the scaler's open, action and close.
  calls += 5;
  return ok && yuy2_rgba == picture.yuy2_rgba && yuy2_i420 == picture.yuy2_i420 &&
         rgb_i420 == picture.rgb_i420 && scaled_i420 == picture.scaled_i420;
}

bool capture_round(long& calls) {
  CaptureGeometry geometry{};
  // Only the address of `width` is passed, yet the stride and height are read from the struct
  // straight afterwards, so the order of the fields in `CaptureGeometry` matters to this call.
  QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
  ++calls;
  if (!cap) return false;
  std::vector<uint8_t> picture(static_cast<size_t>(geometry.stride_pixels) * 4 *
                               static_cast<size_t>(geometry.height));
  // The window decoders draw on the desktop meanwhile: a new image may come
  // or not within the call's 20 ms.
  std::fill(picture.begin(), picture.end(), uint8_t{0x5A});
  const bool taken = DxgiScreenCapCapture(cap, picture.data(), int32_t(picture.size())) != 0;
  // Two probe bytes are compared with the fill value. A real image could contain 0x5A there, so an
  // unchanged buffer proves nothing; only the reverse is checked, that a call reporting no image
  // has left these bytes alone.
  const bool copied = picture[picture.size() / 2] != 0x5A || picture[0] != 0x5A;
  DxgiScreenCapClose(cap);
  calls += 2;
  return (taken || !copied) && geometry.width == 320 && geometry.height == 240;
}

// Encodes moving pictures from all three input layouts and decodes every
// packet back; each packet gives its picture in the same call.
bool video_round(int codec, long& calls) {
  constexpr int w = 64, h = 48, frames = 4;
  QcVideoEncoder* encoder = VideoEncoderOpen(codec, 0, w, h, 25, 2, 30, 0, 0);
  QcVideoDecoder* decoder = VideoDecoderOpen(codec, 1, w, h, 0, 0);
  calls += 2;
  bool ok = encoder && decoder;
  std::vector<uint8_t> packet(w * h * 4 + 65536);
  std::vector<uint8_t> picture(w * h * 4);
  std::vector<uint8_t> packed(w * h * 4, 0x40);
  int pictures = 0;
  for (int f = 0; ok && f < frames; ++f) {
    const auto i420 = qc_fuzz::moving_picture(w, h, f);
    int32_t length = 0;
    // Four frames go through I420, RGBA, RGB24 and I420 again. The decode call alternates on `f %
    // 2` instead, so input layout and output layout don't stay paired.
    switch (f % 3) {
      case 0:
        ok = VideoEncodeYUV420P(encoder, i420.data(), 0, f == 0, packet.data(), &length);
        break;
      case 1:
        ok = VideoEncodeRGBA32(encoder, packed.data(), 0, 0, packet.data(), &length);
        break;
      default:
        ok = VideoEncodeRGB24(encoder, packed.data(), 0, 0, packet.data(), &length);
    }
    ++calls;
    if (!ok || length == 0) continue;
    // Starting from -1 keeps a length the decoder never wrote from being taken for a picture.
    int32_t picture_length = -1;
    ok = (f % 2 ? VideoDecodeToRGBA32 : VideoDecode)(decoder, packet.data(), length, picture.data(),
                                                     &picture_length);
    ++calls;
    // The plain decode must report three bytes per pixel, 9216 for 64x48, and the RGBA one four,
    // 12288. Any other length leaves the count short and fails the round at the end.
    if (picture_length == w * h * (f % 2 ? 4 : 3)) ++pictures;
  }
  VideoEncoderClose(encoder);
  VideoDecoderClose(decoder);
  calls += 2;
  return ok && pictures == frames;
}

bool mjpeg_round(const std::vector<uint8_t>& jpeg, long& calls) {
  QcMJpegDecoder* decoder = OpenMJpegDecoder(32, 24, 0, 0);
  ++calls;
  bool ok = decoder != nullptr;
  std::vector<uint8_t> colour(32 * 24 * 4), i420(32 * 24 * 3 / 2);
  for (int i = 0; ok && i < 3; ++i, ++calls) {
    ok = DecodeMJpegToRGBA32(decoder, jpeg.data(), int32_t(jpeg.size()), 0, colour.data(),
                             i420.data()) != 0 &&
         colour[3] == 255;
  }
  CloseMJpegDecoder(decoder);
  ++calls;
  return ok;
}

bool adapter_list_round(long& calls) {
  const int32_t count = GetCpuList(nullptr);
  // One slot more than the count, so that `data()` points at real storage even when the count is 0
  // or -1. A null pointer would only repeat the counting call.
  std::vector<int32_t> vendors(static_cast<size_t>(count > 0 ? count : 0) + 1, -7);
  const int32_t again = GetCpuList(vendors.data());
  calls += 2;
  return count >= -1 && again == count;
}

// No VAAPI device here: the open fails, late, on every thread.
bool hw_encoder_round(long& calls) {
  QcHwEncoder* encoder = HwOpenEncoder(0, 64, 48, 200000, 25);
  ++calls;
  // A refused open counts as a pass. Where a device does exist, the encoder has to accept one
  // picture instead.
  if (!encoder) return true;
  const auto i420 = qc_fuzz::moving_picture(64, 48, 0);
  const bool ok = HwEncodeYUV420P(encoder, i420.data(), 0) != 0;
  HwEncoderClose(encoder);
  calls += 2;
  return ok;
}

// Every code the header's table lists.
bool documented_error_code(int32_t code) {
  // The comparisons rely on the constants being in numeric order within each group. 1003 and 2006
  // are gaps inside their ranges and must be excluded by hand, as must any new gap.
  return (code >= QC_ERROR_NO_DECODER && code <= QC_ERROR_TRANSFER_FRAME_BUFFERS && code != 1003) ||
         (code >= QC_ERROR_D3D9_LOAD && code <= QC_ERROR_DXVA2_DECODER && code != 2006) ||
         (code >= QC_ERROR_DEVICE_OUT_OF_VIDEO_MEMORY && code <= QC_ERROR_DEVICE_OTHER) ||
         code == QC_ERROR_CAPTURE_LOST || code == QC_ERROR_LIBRARY_MISSING;
}

// A window decoder drawing into the thread's own window.
bool window_round(uint32_t window, const std::vector<qc_test::Bytes>& stream, long& calls) {
  QcVideoDecoder* decoder =
      VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(uintptr_t{window}), 0, 0, 0, 64, 48, 0, 0);
  ++calls;
  if (!decoder) return false;
  std::vector<uint8_t> picture(64 * 48 * 4);
  bool ok = true;
  int pictures = 0;
  for (size_t i = 0; ok && i < stream.size(); ++i) {
    int32_t length = -1;
    // Even packets take the plain decode and odd ones the RGBA decode, on the same decoder. The
    // buffer has four bytes per pixel, enough for either.
    ok = (i % 2 ? VideoDecodeToRGBA32 : VideoDecode)(
             decoder, stream[i].data(), int32_t(stream[i].size()), picture.data(), &length) != 0;
    if (length > 0) ++pictures;
    calls += 1;
  }
  // Called while the decoder is still open and has drawn, so moving the region and redrawing also
  // run against other threads' decoding.
  VideoDecoderChangeRenderRegion(decoder, 0, 0, 80, 60);
  VideoDecoderRefresh(decoder);
  VideoDecoderClose(decoder);
  calls += 3;
  return ok && pictures > 0;
}

TEST(ConcurrencyStress, EveryKindOnManyThreadsWhileTablesAreBuiltAndErrorsRecorded) {
  // This holds only if nothing earlier in the process has built the tables, so a test that opens a
  // video decoder can't be placed ahead of this one in the same program.
  ASSERT_EQ(qc::yuv_to_rgb_tables_build_count(), 0) << "tables must be unbuilt at the start";
  qc::test::XvfbServer server("320x240x24");
  const bool have_display = server.ok();
  // Set before any thread exists, because changing the environment while another thread reads it
  // is a data race.
  if (have_display) setenv("DISPLAY", server.display().c_str(), 1);
  // One window per thread, made before the threads start; the stream comes
  // from libx264 directly, so nothing builds the colour tables early.
  std::vector<uint32_t> windows;
  // Declared after the server, so it is destroyed first, while the server still runs. The windows
  // also outlive the threads, which are joined before the test ends.
  std::unique_ptr<qc::test::XWindows> x_windows;
  if (have_display) {
    x_windows = std::make_unique<qc::test::XWindows>(server.display());
    for (int t = 0; t < kThreads; ++t)
      windows.push_back(x_windows->create(t * 20, t * 10, 160, 120));
    // The window ids are handed to decoders on other threads, so the creation requests must have
    // reached the server before those threads start.
    x_windows->sync();
  }
  qc_test::VideoSettings settings;
  settings.width = 64;
  settings.height = 48;
  settings.frames = 4;
  const std::vector<qc_test::Bytes> stream = qc_test::encode_video(settings);
  ASSERT_EQ(stream.size(), 4u);
  Picture picture = make_picture();
  picture.yuy2.resize(size_t(kPictureWidth * kPictureHeight * 2));
  for (size_t i = 0; i < picture.yuy2.size(); ++i) picture.yuy2[i] = uint8_t(i * 11 + 3);
  // Needs `yuy2` filled first. After this call nothing writes to `picture`, which is what lets the
  // threads share it without a lock.
  other_conversions(picture, picture.yuy2_rgba, picture.yuy2_i420, picture.rgb_i420,
                    picture.scaled_i420);
  const std::vector<uint8_t> jpeg = qc_fuzz::jpeg_image(32, 24, AV_PIX_FMT_YUVJ420P, 0);
  ASSERT_FALSE(jpeg.empty());

  // The lambdas hold references to the test's locals, which stay valid because the threads are
  // joined in this same scope. The list is complete before the first thread starts and is not
  // changed afterwards.
  std::vector<Kind> kinds = {
      {"aac", [](int, long& c) { return audio_codec_round(0, 48000, 2, 1024, c); }},
      {"opus", [](int, long& c) { return audio_codec_round(1, 48000, 1, 480, c); }},
      {"resampler s16", [](int, long& c) { return resampler_round(44100, 2, 16, c); }},
      {"resampler float", [](int, long& c) { return resampler_round(48000, 1, 32, c); }},
      {"speex nb", [](int, long& c) { return speex_round(160, c); }},
      {"speex wb", [](int, long& c) { return speex_round(320, c); }},
      {"colour converters", [&](int, long& c) { return convert_round(picture, c); }},
      // The first of these to open builds the colour tables while the
      // others convert.
      {"h264 encode+decode", [](int, long& c) { return video_round(0, c); }},
      {"hevc encode+decode", [](int, long& c) { return video_round(1, c); }},
      {"mjpeg decode", [&](int, long& c) { return mjpeg_round(jpeg, c); }},
      {"adapter list", [](int, long& c) { return adapter_list_round(c); }},
      {"hw encoder", [](int, long& c) { return hw_encoder_round(c); }},
  };
  if (have_display) {
    kinds.push_back({"capture", [](int, long& c) { return capture_round(c); }});
    kinds.push_back({"window decoder",
                     [&](int t, long& c) { return window_round(windows[size_t(t)], stream, c); }});
    // Opening on a window that does not exist records the failure's code.
    kinds.push_back({"window decoder, no such window", [](int t, long& c) {
                       c += 2;
                       // A different id for each thread, none of them made by this test.
                       const auto bogus =
                           reinterpret_cast<QcWindowHandle>(uintptr_t(0x1234500 + t));
                       if (VideoDecoderOpen2(bogus, 0, t % 2, 0, 64, 48, 0, 0)) return false;
                       // Any documented code is accepted, not one particular value, so the check
                       // still holds if another thread records its own failure between the open
                       // and this read.
                       return documented_error_code(GetLastErrorCode());
                     }});
  }

  std::vector<Counts> counts(kinds.size());
  // Holds the threads until the eighth has arrived, so that their first rounds overlap instead of
  // the early threads finishing work while later ones are still being created.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it; the rest is shared by reference.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread walks the kinds from its own starting point, so that every
      // kind meets every other one on some thread, the first table build
      // included.
      for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < kinds.size(); ++k) {
          // With 15 kinds, thread 7 begins at index 7, the H.264 round, reaches 14 and wraps to 0,
          // while thread 0 begins with AAC. Each thread still runs every kind once per round.
          const size_t kind = (k + static_cast<size_t>(t)) % kinds.size();
          // A local count, so the shared atomic is touched once per kind and round, not at every
          // export call.
          long calls = 0;
          if (!kinds[kind].round(t, calls)) counts[kind].failures++;
          counts[kind].operations += calls;
        }
      }
    });
  }
  // All results are read after this point, so the totals below are final.
  for (auto& thread : threads) thread.join();

  long total = 0;
  for (size_t k = 0; k < kinds.size(); ++k) {
    // Expectations instead of assertions, so one failing kind doesn't hide the results of those
    // after it.
    EXPECT_EQ(counts[k].failures.load(), 0) << kinds[k].name;
    total += counts[k].operations;
    std::printf("%-20s %6ld calls\n", kinds[k].name, counts[k].operations.load());
  }
  std::printf("%d threads, %d rounds, %ld export calls%s\n", kThreads, kRounds, total,
              have_display ? "" : " (no X server: capture left out)");
  // Every thread opened video codecs over and over, yet the tables must have been built exactly
  // once: zero would mean the race was never exercised, two that it was lost.
  EXPECT_EQ(qc::yuv_to_rgb_tables_build_count(), 1);
  // Checked last, so that a machine without Xvfb still runs and reports the other kinds before the
  // test fails.
  EXPECT_TRUE(have_display) << "Xvfb did not start";
}

}  // namespace
