// Open, work and close cycles of every object kind, and every failing open,
// with the leak checker asked right after them in the AddressSanitizer build
// (valgrind's memcheck runs the same program as a second opinion). Objects
// are also closed with work in flight: packets the encoder still holds,
// frames the decoder has not given out.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/video_streams.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "targets/seed_streams.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. That call sits in a
// nested #if because a preprocessor that lacks __has_feature could not parse it as part of a
// longer condition.
#define QC_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QC_LEAK_CHECKER 1
#endif
#endif
#ifdef QC_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Repeats of each open and close sequence. The cycle tests ask for leaks once after all the
// repeats, the failing opens once per row.
constexpr int kCycles = 6;

// Fails the test when anything allocated so far is unreachable.
void expect_nothing_leaked(const std::string& what) {
#ifdef QC_LEAK_CHECKER
  // The recoverable form returns non-zero when it finds leaks and lets the process go on, so the
  // failure can carry `what`. Memory that a global or a live stack frame still points to does not
  // count, so callers ask after the loop, when the handles of its cycles are out of scope.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << what << " leaked";
#else
  (void)what;
#endif
}

// Interleaved 16-bit samples, low byte first. `samples` counts per channel: 1024 samples of 2
// channels make 1024 * 2 * 2 = 4096 bytes.
std::vector<uint8_t> tone_bytes(int rate, int channels, int samples) {
  std::vector<uint8_t> bytes(static_cast<size_t>(samples * channels * 2));
  for (int i = 0; i < samples * channels; ++i) {
    // The integer division i / channels gives every channel of one instant the same value. At
    // 48000 Hz the 500 Hz tone repeats every 96 instants, so in stereo i = 48 and i = 49 both fall
    // on instant 24, a quarter period, and hold the peak of 5000.
    const auto v = static_cast<int16_t>(
        5000.0 * std::sin(2.0 * std::numbers::pi * 500.0 * (i / channels) / rate));
    // The mask keeps the two's complement bytes of negative samples: -2 is stored as 0xFE, then
    // 0xFF.
    bytes[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(v & 0xFF);
    bytes[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
  return bytes;
}

// Encodes `blocks` blocks and decodes what comes out; both objects are
// closed with whatever they still hold.
void audio_codec_cycle(int opus, int rate, int channels, int frame, int blocks) {
  QcAudioCodec* encoder = AudioCodec_OpenEncoder(opus, rate, channels, frame);
  QcAudioCodec* decoder = AudioCodec_OpenDecoder(opus, rate, channels, frame);
  // A fatal assertion leaves only this helper. The calling test records the failure and goes on
  // with its next call.
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  // The encoder takes exactly one block per call: 2 channels of 1024 samples at 2 bytes are 4096
  // bytes. `pcm` holds `blocks` of these, so the offset b * block_bytes stays inside it.
  const int block_bytes = channels * frame * 2;
  const auto pcm = tone_bytes(rate, channels, frame * blocks);
  // One buffer serves both codecs, so it has room for an Opus packet plus AAC's per-channel limit
  // for eight channels; the widest call below uses six.
  std::vector<uint8_t> packet(QC_OPUS_MAX_PACKET_BYTES + QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL * 8);
  std::vector<uint8_t> block(static_cast<size_t>(block_bytes));
  for (int b = 0; b < blocks; ++b) {
    int32_t length = 0;
    ASSERT_TRUE(AudioCodec_Encode(encoder, pcm.data() + b * block_bytes, block_bytes, packet.data(),
                                  &length));
    // A block can be accepted without a packet coming out yet. `packet` then still holds the
    // damaged bytes of an earlier round, so neither decode is made.
    if (length == 0) continue;
    int32_t out = 0;
    // The results of both decodes are ignored, because the damaged copy may be refused and may
    // also upset the blocks after it. What counts is only what is still allocated at the end.
    AudioCodec_Decode(decoder, packet.data(), length, block.data(), &out);
    // A damaged copy as well: the decoder's error paths release what they made.
    packet[0] ^= 0xFF;
    AudioCodec_Decode(decoder, packet.data(), length, block.data(), &out);
  }
  AudioCodec_CloseCodec(encoder);
  AudioCodec_CloseCodec(decoder);
}

void resampler_cycle(int rate, int channels, int bits) {
  QcAudioResampler* resampler = AudioResamplerOpen(rate, channels, bits);
  ASSERT_NE(resampler, nullptr);
  // Ten milliseconds of input in the format given at open: 44100 Hz, 2 channels and 16 bits give
  // 441 * 2 * 2 = 1764 bytes.
  std::vector<uint8_t> input(static_cast<size_t>(rate / 100 * channels * (bits / 8)), 0);
  // The output size is the same for every input format, since the values given at open describe
  // the input alone.
  std::vector<uint8_t> output(320);
  for (int b = 0; b < 3; ++b) {
    ASSERT_TRUE(AudioResamplerAction10ms(resampler, input.data(), 0, output.data()));
  }
  AudioResamplerClose(resampler);
}

void speex_cycle(int frame, bool vad, bool denoise, bool agc) {
  // After the rate and the frame size come the limit in bytes for one packet, 200, and the
  // quality, 8. The packet array below has the size of that limit.
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(16000, frame, 200, 8, vad, denoise, agc);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize2(16000, frame);
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  const auto bytes = tone_bytes(16000, 1, frame);
  std::vector<int16_t> pcm(static_cast<size_t>(frame));
  // Both sides are frame * 2 bytes. The copy takes the low-byte-first bytes as native samples,
  // which holds on little-endian machines.
  std::memcpy(pcm.data(), bytes.data(), bytes.size());
  std::vector<int16_t> decoded(static_cast<size_t>(frame));
  uint8_t packet[200];
  for (int f = 0; f < 3; ++f) {
    const int n = SpeexEncode(encoder, pcm.data(), packet);
    // The count goes to the decoder even if the encoder returns 0, because an empty packet still
    // decodes to a full frame.
    EXPECT_EQ(SpeexDecode(decoder, n, packet, decoded.data()), frame);
  }
  SpeexEncoderDispose(encoder);
  SpeexDecoderDispose(decoder);
}

TEST(Lifetime, AudioObjectsLeakNothingOverCycles) {
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    // The first argument picks the codec, 0 for AAC and 1 for Opus. AAC works in blocks of 1024
    // samples; the Opus calls use 960 samples, which is 20 ms at 48000 Hz, and 120, which is 2.5
    // ms.
    audio_codec_cycle(0, 48000, 2, 1024, 4);
    audio_codec_cycle(0, 44100, 6, 1024, 2);
    audio_codec_cycle(1, 48000, 2, 960, 3);
    audio_codec_cycle(1, 48000, 1, 120, 5);
    resampler_cycle(44100, 2, 16);
    resampler_cycle(48000, 6, 32);
    resampler_cycle(16000, 1, 16);
    speex_cycle(160, false, false, false);
    speex_cycle(320, true, true, true);
    // Opened and closed without any work.
    AudioCodec_CloseCodec(AudioCodec_OpenEncoder(0, 48000, 1, 1024));
    AudioCodec_CloseCodec(AudioCodec_OpenDecoder(1, 48000, 2, 480));
    AudioResamplerClose(AudioResamplerOpen(8000, 1, 16));
    // The short Speex forms take no frame size: it is the rate divided by 50, here 16000 / 50 =
    // 320 samples.
    SpeexEncoderDispose(SpeexEncoderInitialize(16000, 100, 4, 1, 1));
    SpeexDecoderDispose(SpeexDecoderInitialize(16000));
  }
  expect_nothing_leaked("audio cycles");
}

// Encodes from every input layout, decodes every packet (and a damaged copy
// of it) through both output layouts, and closes both with work in flight.
void video_cycle(bool full_chroma, int codec, int threads) {
  constexpr int w = 64, h = 48;
  // With a gop of 2 the four pictures below span more than one group, so the encoder starts a new
  // group while the cycle runs.
  QcVideoEncoder* encoder = VideoEncoderOpen2(full_chroma, 0, codec, 0, w, h, 25, 2, 30, 0, 0);
  QcVideoDecoder* decoder = VideoDecoderOpen(codec, threads, w, h, 0, 0);
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  // Each buffer is sized for the largest layout it meets. `picture` receives 3 and then 4 bytes a
  // pixel, and `packed` is read as RGBA32 (12288 bytes) or as RGB24 (its first 9216).
  std::vector<uint8_t> packet(w * h * 8 + 65536), picture(w * h * 4), packed(w * h * 4, 77);
  for (int f = 0; f < 4; ++f) {
    const auto i420 = qc_fuzz::moving_picture(w, h, f);
    int32_t length = 0;
    // Frames 0 and 3 go in as I420, frame 1 as RGBA32 and frame 2 as RGB24, so one encoder has to
    // change its input conversion between pictures.
    if (f % 3 == 0) {
      ASSERT_TRUE(VideoEncodeYUV420P(encoder, i420.data(), 0, f == 0, packet.data(), &length));
    } else if (f % 3 == 1) {
      ASSERT_TRUE(VideoEncodeRGBA32(encoder, packed.data(), 0, 0, packet.data(), &length));
    } else {
      ASSERT_TRUE(VideoEncodeRGB24(encoder, packed.data(), 0, 1, packet.data(), &length));
    }
    // The encoder took the picture but gave no packet, so there is nothing to decode or damage in
    // this round.
    if (length == 0) continue;
    int32_t out = 0;
    VideoDecode(decoder, packet.data(), length, picture.data(), &out);
    // Only the second half is changed, so the decoder meets the damage part-way through a packet
    // that starts well. With a length of 101, bytes 50 to 100 are flipped.
    for (int32_t i = length / 2; i < length; ++i) packet[static_cast<size_t>(i)] ^= 0x5A;
    VideoDecodeToRGBA32(decoder, packet.data(), length, picture.data(), &out);
  }
  VideoEncoderClose(encoder);
  VideoDecoderClose(decoder);
}

void mjpeg_cycle(const std::vector<std::vector<uint8_t>>& images) {
  QcMJpegDecoder* decoder = OpenMJpegDecoder(32, 24, 0, 0);
  ASSERT_NE(decoder, nullptr);
  // Sized for the largest image passed in, 48x32, and not for the 32x24 the decoder is opened
  // with.
  std::vector<uint8_t> colour(48 * 32 * 4), i420(48 * 32 * 3 / 2);
  for (const auto& image : images) {
    DecodeMJpegToRGBA32(decoder, image.data(), int32_t(image.size()), 0, colour.data(),
                        i420.data());
    // Half the length cuts the image short, which takes the decoder through its failure path after
    // each whole image. No result is checked, as some whole images are refused too.
    DecodeMJpegToRGB(decoder, image.data(), int32_t(image.size()) / 2, colour.data());
  }
  CloseMJpegDecoder(decoder);
}

TEST(Lifetime, VideoObjectsLeakNothingOverCycles) {
  // The last two are refused after the first: another size, another layout.
  const std::vector<std::vector<uint8_t>> images = {
      qc_fuzz::jpeg_image(32, 24, AV_PIX_FMT_YUVJ422P, 0),
      qc_fuzz::jpeg_image(32, 24, AV_PIX_FMT_YUVJ422P, 50),
      qc_fuzz::jpeg_image(48, 32, AV_PIX_FMT_YUVJ422P, 0),
      qc_fuzz::jpeg_image(32, 24, AV_PIX_FMT_YUVJ444P, 0)};
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    // Codec 0 is H.264 and codec 1 is HEVC. The three calls also vary the chroma layout and the
    // thread count, and with them what the objects allocate.
    video_cycle(false, 0, 1);
    video_cycle(true, 0, 2);
    video_cycle(false, 1, 0);
    mjpeg_cycle(images);
    VideoEncoderClose(VideoEncoderOpen(1, 0, 64, 48, 25, 10, 30, 0, 0));
    VideoDecoderClose(VideoDecoderOpen(1, 4, 64, 48, 0, 0));
    CloseMJpegDecoder(OpenMJpegDecoder(640, 480, 0, 0));
  }
  expect_nothing_leaked("video cycles");
}

TEST(Lifetime, CaptureLeaksNothingOverCycles) {
  qc::test::XvfbServer server("320x240x24");
  ASSERT_TRUE(server.ok());
  // The capture finds its server through DISPLAY, so this has to come before the first open.
  // `server` is declared outside the loop and outlives every capture.
  setenv("DISPLAY", server.display().c_str(), 1);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    CaptureGeometry geometry{};
    // The open fills a run of int32_t fields that begins at width; stride_pixels, read just below,
    // is one of them.
    QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
    ASSERT_NE(cap, nullptr);
    // Rows are counted by stride and not by width, since a row may be padded. A stride of 320
    // gives 320 * 4 * 240 = 307200 bytes.
    std::vector<uint8_t> picture(static_cast<size_t>(geometry.stride_pixels) * 4 * 240);
    DxgiScreenCapCapture(cap, picture.data(), static_cast<int32_t>(picture.size()));
    DxgiScreenCapClose(cap);
    // Opened without asking for the geometry, and closed without a capture.
    DxgiScreenCapClose(DxgiScreenCapOpen(0, 0, nullptr));
  }
  expect_nothing_leaked("capture cycles");
}

TEST(Lifetime, WindowDecodersAndScalerConvertersLeakNothingOverCycles) {
  qc::test::XvfbServer server("640x480x24");
  ASSERT_TRUE(server.ok());
  setenv("DISPLAY", server.display().c_str(), 1);
  qc::test::XWindows windows(server.display());
  const uint32_t first = windows.create(0, 0, 200, 150);
  const uint32_t second = windows.create(220, 0, 200, 150);
  // The decoder does not share this object's connection, so the windows must exist on the server
  // before their ids are handed over.
  windows.sync();
  qc_test::VideoSettings settings;
  settings.width = 64;
  settings.height = 48;
  settings.frames = 4;
  // Frame 2 is a key frame because the window changes after packet 1: the new device then starts
  // on a picture that needs no earlier one.
  settings.key_frames = {0, 2};
  const auto stream = qc_test::encode_video(settings);
  // The loop below acts after packets 1 and 2, so it relies on one packet per frame.
  ASSERT_EQ(stream.size(), 4u);
  std::vector<uint8_t> picture(64 * 48 * 4), bgra(64 * 48 * 4, 99), i420(32 * 24 * 3 / 2);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    // X ids have 32 bits. The step through uintptr_t widens them to the size of the pointer-like
    // handle.
    QcVideoDecoder* decoder = VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(uintptr_t{first}),
                                                0, 0, 0, 64, 48, 0, 0);
    ASSERT_NE(decoder, nullptr);
    for (size_t i = 0; i < stream.size(); ++i) {
      int32_t length = 0;
      VideoDecode(decoder, stream[i].data(), int32_t(stream[i].size()), picture.data(), &length);
      // A new window part-way (a new device and host), then one that does
      // not exist (the change fails and the decoder keeps what it had).
      if (i == 1) {
        VideoDecoderChangeDxva2HWND(decoder, reinterpret_cast<QcWindowHandle>(uintptr_t{second}));
      }
      if (i == 2) VideoDecoderChangeDxva2HWND(decoder, reinterpret_cast<QcWindowHandle>(0x1234));
    }
    // No packet follows the new region, so the refresh has to work with what the decoder already
    // holds.
    VideoDecoderChangeRenderRegion(decoder, 0, 0, 100, 80);
    VideoDecoderRefresh(decoder);
    VideoDecoderClose(decoder);
    // Closed before its first picture.
    VideoDecoderClose(VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(uintptr_t{second}), 0, 1,
                                        0, 64, 48, 0, 0));

    QcRgba32ToI420Converter* converter = RGBA32toI420ConverterOpen(64, 48, 32, 24);
    ASSERT_NE(converter, nullptr);
    RGBA32toI420ConverterAction(converter, bgra.data(), i420.data());
    RGBA32toI420ConverterClose(converter);
  }
  expect_nothing_leaked("window decoder and scaler converter cycles");
}

// Every way an open can fail, early (its arguments) or late (the codec or the
// platform refuses after objects were made).
struct FailingOpen {
  const char* what;
  std::function<bool()> open_and_close;  // true when the open returned null
};

// Returns true for a null handle. A handle that did open is closed before false is returned, so an
// unexpected success shows up as a failed assertion and not as a leak as well.
template <typename Handle, typename Close>
bool null_or_close(Handle* handle, Close close) {
  if (!handle) return true;
  close(handle);
  return false;
}

// The lambdas hold no state, and the rows copy them by value, so the list stays valid after this
// function returns. Nothing is opened while the list is built; each open happens when the test
// calls its row.
std::vector<FailingOpen> failing_opens() {
  auto codec = [](QcAudioCodec* h) { return null_or_close(h, AudioCodec_CloseCodec); };
  auto resampler = [](QcAudioResampler* h) { return null_or_close(h, AudioResamplerClose); };
  auto speex_encoder = [](QcSpeexEncoder* h) { return null_or_close(h, SpeexEncoderDispose); };
  auto speex_decoder = [](QcSpeexDecoder* h) { return null_or_close(h, SpeexDecoderDispose); };
  auto cap = [](QcDxgiScreenCap* h) { return null_or_close(h, DxgiScreenCapClose); };
  auto encoder = [](QcVideoEncoder* h) { return null_or_close(h, VideoEncoderClose); };
  auto hw = [](QcHwEncoder* h) { return null_or_close(h, HwEncoderClose); };
  auto decoder = [](QcVideoDecoder* h) { return null_or_close(h, VideoDecoderClose); };
  auto mjpeg = [](QcMJpegDecoder* h) { return null_or_close(h, CloseMJpegDecoder); };
  auto scaler = [](QcRgba32ToI420Converter* h) {
    return null_or_close(h, RGBA32toI420ConverterClose);
  };
  return {
      {"AAC frame samples", [=] { return codec(AudioCodec_OpenEncoder(0, 48000, 1, 960)); }},
      {"AAC channel count", [=] { return codec(AudioCodec_OpenDecoder(0, 48000, 3, 1024)); }},
      {"AAC rate the encoder refuses",
       [=] { return codec(AudioCodec_OpenEncoder(0, 1234, 1, 1024)); }},
      {"Opus decoder at 16 kHz", [=] { return codec(AudioCodec_OpenDecoder(1, 16000, 1, 320)); }},
      {"Opus encoder at 44.1 kHz", [=] { return codec(AudioCodec_OpenEncoder(1, 44100, 1, 441)); }},
      {"Opus frame samples", [=] { return codec(AudioCodec_OpenDecoder(1, 48000, 1, 500)); }},
      {"resampler bit number", [=] { return resampler(AudioResamplerOpen(48000, 2, 24)); }},
      {"resampler rate", [=] { return resampler(AudioResamplerOpen(0, 2, 16)); }},
      {"resampler channels", [=] { return resampler(AudioResamplerOpen(48000, 0, 16)); }},
      {"Speex frame size",
       [=] { return speex_encoder(SpeexEncoderInitialize2(16000, 100, 200, 8, 1, 1, 1)); }},
      {"Speex byte limit",
       [=] { return speex_encoder(SpeexEncoderInitialize2(16000, 320, 0, 8, 1, 1, 1)); }},
      {"Speex decoder rate", [=] { return speex_decoder(SpeexDecoderInitialize(32000)); }},
      {"video encoder odd width",
       [=] { return encoder(VideoEncoderOpen(0, 0, 63, 48, 25, 10, 30, 0, 0)); }},
      {"video encoder frame rate 0",
       [=] { return encoder(VideoEncoderOpen(1, 0, 64, 48, 0, 10, 30, 0, 0)); }},
      {"HEVC encoder quality INT_MAX",
       [=] { return encoder(VideoEncoderOpen(1, 0, 64, 48, 25, 10, INT_MAX, 0, 0)); }},
      {"vendor encoder without its device",
       [=] { return encoder(VideoEncoderOpen2(0, 2, 0, 0, 64, 48, 25, 10, 30, 0, 0)); }},
      {"VAAPI encoder without a device", [=] { return hw(HwOpenEncoder(0, 64, 48, 200000, 25)); }},
      {"video decoder size", [=] { return decoder(VideoDecoderOpen(0, 0, 0, 48, 0, 0)); }},
      {"video decoder size FFmpeg refuses",
       [=] { return decoder(VideoDecoderOpen(1, 0, INT_MAX, 48, 0, 0)); }},
      {"vendor decoder without its device",
       [=] { return decoder(VideoDecoderOpen2(nullptr, 3, 0, 0, 64, 48, 0, 0)); }},
      {"AMD decoder", [=] { return decoder(VideoDecoderOpen2(nullptr, 4, 1, 0, 64, 48, 0, 0)); }},
      {"MJPEG decoder size", [=] { return mjpeg(OpenMJpegDecoder(64, -48, 0, 0)); }},
      {"MJPEG decoder size FFmpeg refuses",
       [=] { return mjpeg(OpenMJpegDecoder(INT_MAX, INT_MAX, 0, 0)); }},
      {"window decoder on no such window",
       [=] {
         // The test has set DISPLAY to a live server, so here it is the window that is missing and
         // not the display.
         return decoder(
             VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(0x1234), 0, 0, 0, 64, 48, 0, 0));
       }},
      {"window decoder without a display",
       [=] {
         // Copied into a string, because the pointer from getenv may no longer be valid after the
         // setenv below.
         const std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
         setenv("DISPLAY", ":65000", 1);
         const bool refused = decoder(
             VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(0x200001), 0, 1, 0, 64, 48, 0, 0));
         // Put back before returning, since later rows and the next repeat of this one start from
         // the live server.
         setenv("DISPLAY", saved.c_str(), 1);
         return refused;
       }},
      {"scaler converter odd size",
       [=] { return scaler(RGBA32toI420ConverterOpen(63, 48, 32, 24)); }},
      {"scaler converter size the scaler refuses",
       [=] { return scaler(RGBA32toI420ConverterOpen(65536, 2, 2, 2)); }},
      {"capture output index", [=] { return cap(DxgiScreenCapOpen(7, 0, nullptr)); }},
      {"capture without a display",
       [=] {
         const std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
         setenv("DISPLAY", ":65000", 1);  // no server there
         // Output 0 exists on the test's own server, so the changed DISPLAY is what makes this
         // open fail.
         const bool refused = cap(DxgiScreenCapOpen(0, 0, nullptr));
         setenv("DISPLAY", saved.c_str(), 1);
         return refused;
       }},
  };
}

TEST(Lifetime, FailingOpensLeakNothing) {
  qc::test::XvfbServer server("320x240x24");
  ASSERT_TRUE(server.ok());
  setenv("DISPLAY", server.display().c_str(), 1);
  for (const FailingOpen& f : failing_opens()) {
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      ASSERT_TRUE(f.open_and_close()) << f.what << " opened";
    }
    // Asked after each row, so a leak is reported under the row that made it. Leaked memory stays
    // unreachable and is found again by later checks in this process, so the first failure is the
    // one to read.
    expect_nothing_leaked(f.what);
  }
}

}  // namespace
