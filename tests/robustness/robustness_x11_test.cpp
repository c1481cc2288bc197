// Every export that takes a handle, given a null handle, and every export
// that takes a size or count, given zero, negative and absurd values: each
// row checks the result the header documents and that nothing was written
// where nothing may be.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/guarded_buffer.h"
#include "support/x_desktop.h"
#include "support/x_window.h"
#include "support/xvfb_server.h"
#include "targets/seed_streams.h"

namespace {

// The fill that shows whether a byte was written. A write of this same value would go unseen, so
// tests that expect output need other data.
constexpr uint8_t kUntouched = 0xA5;
// No call reports a negative length, so finding -7 afterwards shows that the output length was not
// written.
constexpr int32_t kUnsetLength = -7;

// A guarded buffer whose every byte starts as kUntouched.
struct Canary : qc_test::GuardedBuffer {
  explicit Canary(size_t size = 4096) : GuardedBuffer(size, kUntouched) {}
  // The same bytes seen as samples: the default 4096 bytes hold 2048 of them.
  int16_t* samples() { return reinterpret_cast<int16_t*>(data()); }
};

// `name` is printed on failure and also becomes the test's name through test_name. `check` opens
// and closes all it needs, so rows can run alone or in any order.
struct Row {
  std::string name;
  std::function<void()> check;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// A private X server for the capture rows, started at the first one.
const qc::test::XvfbServer& x_server() {
  // A function-local static: the first call starts the server and later calls share it until the
  // program ends. Rows call this inside their checks, so a run without such rows starts no server,
  // and each row asserts ok() itself.
  static qc::test::XvfbServer server("320x240x24");
  setenv("DISPLAY", server.display().c_str(), 1);
  return server;
}

// ---- Null handles --------------------------------------------------------------

std::vector<Row> null_handle_rows() {
  // Each row passes real buffers and plausible counts beside the null handle, so the handle is the
  // only thing that can be refused.
  return {
      {"AudioCodec_Encode",
       [] {
         Canary pcm, out;
         int32_t length = kUnsetLength;
         EXPECT_EQ(AudioCodec_Encode(nullptr, pcm.data(), 2048, out.data(), &length), 0);
         EXPECT_TRUE(out.untouched());
         EXPECT_EQ(length, kUnsetLength);
       }},
      {"AudioCodec_Decode",
       [] {
         Canary packet, out;
         int32_t length = kUnsetLength;
         EXPECT_EQ(AudioCodec_Decode(nullptr, packet.data(), 100, out.data(), &length), 0);
         // With a null handle a count of 0 is still a failure, while an open decoder answers 1 to
         // the same count. The handle therefore has to be checked before the count.
         EXPECT_EQ(AudioCodec_Decode(nullptr, packet.data(), 0, out.data(), &length), 0);
         EXPECT_TRUE(out.untouched());
         EXPECT_EQ(length, kUnsetLength);
       }},
      {"AudioCodec_CloseCodec", [] { AudioCodec_CloseCodec(nullptr); }},
      {"AudioResamplerAction10ms",
       [] {
         Canary input, out(320);
         EXPECT_EQ(AudioResamplerAction10ms(nullptr, input.data(), 0, out.data()), 0);
         EXPECT_TRUE(out.untouched());
       }},
      {"AudioResamplerClose", [] { AudioResamplerClose(nullptr); }},
      {"SpeexEncode",
       [] {
         Canary pcm, out;
         EXPECT_EQ(SpeexEncode(nullptr, pcm.samples(), out.data()), 0);
         EXPECT_EQ(SpeexEncode2(nullptr, pcm.samples(), out.data()), 0);
         // The input block is checked along with the packet: a refused call may not alter the
         // caller's samples either.
         EXPECT_TRUE(pcm.untouched());
         EXPECT_TRUE(out.untouched());
       }},
      {"SpeexEncoderDispose", [] { SpeexEncoderDispose(nullptr); }},
      {"SpeexDecode",
       [] {
         Canary data, pcm;
         EXPECT_EQ(SpeexDecode(nullptr, 20, data.data(), pcm.samples()), 0);
         // The two forms take the count and the data in opposite order.
         EXPECT_EQ(SpeexDecode2(nullptr, data.data(), 20, pcm.samples()), 0);
         EXPECT_TRUE(pcm.untouched());
       }},
      {"SpeexDecoderDispose", [] { SpeexDecoderDispose(nullptr); }},
      {"DxgiScreenCapCapture",
       [] {
         Canary out;
         EXPECT_EQ(DxgiScreenCapCapture(nullptr, out.data(), 4096), 0);
         EXPECT_TRUE(out.untouched());
       }},
      {"DxgiScreenCapClose", [] { DxgiScreenCapClose(nullptr); }},
      {"VideoEncode",
       [] {
         // Large enough for all three layouts at 64x48: RGBA32 needs 12288 bytes, RGB24 9216 and
         // I420 4608.
         Canary frame(64 * 48 * 4), packet;
         int32_t length = kUnsetLength;
         EXPECT_EQ(VideoEncodeRGB24(nullptr, frame.data(), 0, 1, packet.data(), &length), 0);
         EXPECT_EQ(VideoEncodeRGBA32(nullptr, frame.data(), 0, 1, packet.data(), &length), 0);
         EXPECT_EQ(VideoEncodeYUV420P(nullptr, frame.data(), 0, 1, packet.data(), &length), 0);
         EXPECT_TRUE(packet.untouched());
         EXPECT_EQ(length, kUnsetLength);
       }},
      {"VideoEncoderClose", [] { VideoEncoderClose(nullptr); }},
      {"HwEncodeYUV420P",
       [] {
         Canary frame(64 * 48 * 3 / 2);
         EXPECT_EQ(HwEncodeYUV420P(nullptr, frame.data(), 0), 0);
       }},
      {"HwGetEncodedFrame",
       [] {
         Canary packet;
         int32_t length = kUnsetLength;
         EXPECT_EQ(HwGetEncodedFrame(nullptr, packet.data(), &length), 0);
         EXPECT_TRUE(packet.untouched());
         EXPECT_EQ(length, kUnsetLength);
       }},
      {"HwEncoderClose", [] { HwEncoderClose(nullptr); }},
      {"VideoDecode",
       [] {
         Canary packet, picture;
         int32_t length = kUnsetLength;
         EXPECT_EQ(VideoDecode(nullptr, packet.data(), 100, picture.data(), &length), 0);
         EXPECT_EQ(VideoDecodeToRGBA32(nullptr, packet.data(), 100, picture.data(), &length), 0);
         EXPECT_TRUE(picture.untouched());
         EXPECT_EQ(length, kUnsetLength);
       }},
      {"VideoDecoderClose", [] { VideoDecoderClose(nullptr); }},
      {"VideoDecoderWindowCalls",
       [] {
         // These two return nothing, so coming back from the call is all that can be checked.
         VideoDecoderChangeRenderRegion(nullptr, 0, 0, 64, 48);
         VideoDecoderChangeDxva2HWND(nullptr, nullptr);
         EXPECT_EQ(VideoDecoderRefresh(nullptr), 0);
       }},
      {"DecodeMJpeg",
       [] {
         Canary image, colour, i420;
         EXPECT_EQ(DecodeMJpegToRGB(nullptr, image.data(), 100, colour.data()), 0);
         EXPECT_EQ(DecodeMJpegToRGBA32(nullptr, image.data(), 100, 0, colour.data(), i420.data()),
                   0);
         // The RGBA32 form has two outputs, and both have to stay as they were.
         EXPECT_TRUE(colour.untouched());
         EXPECT_TRUE(i420.untouched());
       }},
      {"CloseMJpegDecoder", [] { CloseMJpegDecoder(nullptr); }},
      {"RGBA32toI420ConverterAction",
       [] {
         Canary src, dst;
         // There is no result to compare, so the unchanged destination is the only evidence.
         RGBA32toI420ConverterAction(nullptr, src.data(), dst.data());
         EXPECT_TRUE(dst.untouched());
       }},
      {"RGBA32toI420ConverterClose", [] { RGBA32toI420ConverterClose(nullptr); }},
  };
}

// ---- Sizes: zero, negative, absurd --------------------------------------------

constexpr int32_t kBadCounts[] = {0, -1, -1024, INT_MIN, INT_MAX};

// INT_MIN is handled before the negation below, because -INT_MIN does not fit an int. The sign is
// spelled out since test_name would turn '-' into '_': -1024 becomes "minus1024".
std::string label(int32_t v) {
  if (v == INT_MIN) return "INT_MIN";
  if (v == INT_MAX) return "INT_MAX";
  return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v);
}

void add_audio_codec_rows(std::vector<Row>& rows) {
  // Opening: every bad rate, channel count and frame size gives null.
  for (int opus : {0, 1}) {
    const std::string codec = opus ? "Opus" : "AAC";
    // Values the codec accepts. Each row replaces just one of them, so a null result can be traced
    // to that argument.
    const int rate = 48000, channels = 2, frame = opus ? 960 : 1024;
    for (int32_t v : kBadCounts) {
      // Captured by value, because the rows run long after these loops and their variables are
      // gone.
      rows.push_back({"AudioCodec_Open " + codec + " rate " + label(v), [=] {
                        EXPECT_EQ(AudioCodec_OpenEncoder(opus, v, channels, frame), nullptr);
                        EXPECT_EQ(AudioCodec_OpenDecoder(opus, v, channels, frame), nullptr);
                      }});
      rows.push_back({"AudioCodec_Open " + codec + " channels " + label(v), [=] {
                        EXPECT_EQ(AudioCodec_OpenEncoder(opus, rate, v, frame), nullptr);
                        EXPECT_EQ(AudioCodec_OpenDecoder(opus, rate, v, frame), nullptr);
                      }});
      rows.push_back({"AudioCodec_Open " + codec + " frame samples " + label(v), [=] {
                        EXPECT_EQ(AudioCodec_OpenEncoder(opus, rate, channels, v), nullptr);
                        EXPECT_EQ(AudioCodec_OpenDecoder(opus, rate, channels, v), nullptr);
                      }});
    }
  }
  // Encoding: exactly one block, nothing else.
  for (int32_t v : {0, -1, INT_MIN, INT_MAX, 4095, 4097}) {
    // One block here is 2 channels * 1024 samples * 2 bytes = 4096 bytes, so 4095 and 4097 miss it
    // by one on either side. The input buffer has 8192 bytes, which keeps 4097 within it.
    rows.push_back({"AudioCodec_Encode byte count " + label(v), [=] {
                      QcAudioCodec* encoder = AudioCodec_OpenEncoder(0, 48000, 2, 1024);
                      ASSERT_NE(encoder, nullptr);
                      Canary pcm(8192), out;
                      int32_t length = kUnsetLength;
                      EXPECT_EQ(AudioCodec_Encode(encoder, pcm.data(), v, out.data(), &length), 0);
                      EXPECT_TRUE(out.untouched());
                      EXPECT_EQ(length, kUnsetLength);
                      AudioCodec_CloseCodec(encoder);
                    }});
  }
  // Decoding: nothing to decode is a success that touches nothing, whatever
  // the pointers; a packet over channels * frame samples * 4 bytes fails.
  for (int32_t v : {0, -1, INT_MIN}) {
    rows.push_back({"AudioCodec_Decode byte count " + label(v), [=] {
                      QcAudioCodec* decoder = AudioCodec_OpenDecoder(1, 48000, 2, 960);
                      ASSERT_NE(decoder, nullptr);
                      Canary packet, out;
                      int32_t length = kUnsetLength;
                      // The call succeeds and yet leaves the length alone. A caller who wants to
                      // tell "no output" from a decoded block must set the length to zero
                      // beforehand.
                      EXPECT_EQ(AudioCodec_Decode(decoder, packet.data(), v, out.data(), &length),
                                1);
                      // With nothing to decode even three null pointers are accepted, so the count
                      // has to be looked at before any pointer.
                      EXPECT_EQ(AudioCodec_Decode(decoder, nullptr, v, nullptr, nullptr), 1);
                      EXPECT_TRUE(out.untouched());
                      EXPECT_EQ(length, kUnsetLength);
                      AudioCodec_CloseCodec(decoder);
                    }});
  }
  // The limit is 2 * 960 * 4 = 7680 bytes, which makes 7681 the first size refused. The 8192-byte
  // packet buffer covers it.
  for (int32_t v : {2 * 960 * 4 + 1, INT_MAX}) {
    rows.push_back({"AudioCodec_Decode byte count " + label(v), [=] {
                      QcAudioCodec* decoder = AudioCodec_OpenDecoder(1, 48000, 2, 960);
                      ASSERT_NE(decoder, nullptr);
                      Canary packet(8192), out;
                      int32_t length = kUnsetLength;
                      EXPECT_EQ(AudioCodec_Decode(decoder, packet.data(), v, out.data(), &length),
                                0);
                      EXPECT_TRUE(out.untouched());
                      EXPECT_EQ(length, kUnsetLength);
                      AudioCodec_CloseCodec(decoder);
                    }});
  }
}

void add_resampler_rows(std::vector<Row>& rows) {
  for (int32_t v : kBadCounts) {
    rows.push_back({"AudioResamplerOpen channels " + label(v),
                    [=] { EXPECT_EQ(AudioResamplerOpen(48000, v, 16), nullptr); }});
    rows.push_back({"AudioResamplerOpen bit number " + label(v),
                    [=] { EXPECT_EQ(AudioResamplerOpen(48000, 2, v), nullptr); }});
    // The row for INT_MAX stands after the loop. Adding it here too would give two tests the same
    // name, which GoogleTest refuses.
    if (v != INT_MAX) {
      rows.push_back({"AudioResamplerOpen rate " + label(v),
                      [=] { EXPECT_EQ(AudioResamplerOpen(v, 2, 16), nullptr); }});
    }
  }
  rows.push_back({"AudioResamplerOpen rate INT_MAX",
                  [] { EXPECT_EQ(AudioResamplerOpen(INT_MAX, 2, 16), nullptr); }});
  // All three are whole numbers of bytes, so a test for divisibility by 8 would not be enough to
  // refuse them.
  for (int32_t bits : {8, 24, 64}) {
    rows.push_back({"AudioResamplerOpen bit number " + label(bits),
                    [=] { EXPECT_EQ(AudioResamplerOpen(48000, 2, bits), nullptr); }});
  }
  // Below 100 Hz a 10 ms block has no samples: no resampler opens.
  rows.push_back(
      {"AudioResamplerOpen rate 99", [] { EXPECT_EQ(AudioResamplerOpen(99, 1, 16), nullptr); }});
  for (int32_t v : {-1, INT_MIN}) {
    // The resampler is open and the input holds more than one 10 ms block (480 * 2 * 2 = 1920
    // bytes), so only the negative offset can cause the failure.
    rows.push_back({"AudioResamplerAction10ms offset " + label(v), [=] {
                      QcAudioResampler* r = AudioResamplerOpen(48000, 2, 16);
                      ASSERT_NE(r, nullptr);
                      Canary input, out(320);
                      EXPECT_EQ(AudioResamplerAction10ms(r, input.data(), v, out.data()), 0);
                      EXPECT_TRUE(out.untouched());
                      AudioResamplerClose(r);
                    }});
  }
}

void add_speex_rows(std::vector<Row>& rows) {
  for (int32_t v : kBadCounts) {
    // One row covers encoder and decoder, which have to agree on the frame sizes they refuse.
    rows.push_back({"SpeexEncoderInitialize2 frame size " + label(v), [=] {
                      EXPECT_EQ(SpeexEncoderInitialize2(16000, v, 200, 8, 1, 1, 1), nullptr);
                      EXPECT_EQ(SpeexDecoderInitialize2(16000, v), nullptr);
                    }});
    // INT_MAX is left out for the rate and the byte limit, because with a valid frame size both of
    // them open; the table further down covers that.
    if (v <= 0) {
      rows.push_back({"SpeexEncoderInitialize2 rate " + label(v), [=] {
                        EXPECT_EQ(SpeexEncoderInitialize2(v, 320, 200, 8, 1, 1, 1), nullptr);
                        EXPECT_EQ(SpeexDecoderInitialize2(v, 320), nullptr);
                      }});
      rows.push_back({"SpeexEncoderInitialize2 byte limit " + label(v), [=] {
                        EXPECT_EQ(SpeexEncoderInitialize2(16000, 320, v, 8, 1, 1, 1), nullptr);
                      }});
    }
    // The short forms' frame size is the rate / 50: zero below 50 Hz, not
    // the wideband frame above 16 kHz.
    rows.push_back({"SpeexEncoderInitialize rate " + label(v), [=] {
                      // The derived frame size is never a usable one here: 0 and -1 give 0, -1024
                      // gives -20, and INT_MAX gives 42949672 samples.
                      EXPECT_EQ(SpeexEncoderInitialize(v, 200, 8, 1, 1), nullptr);
                      EXPECT_EQ(SpeexDecoderInitialize(v), nullptr);
                    }});
  }
  // Absurd values that the mode rule accepts: the objects open and work. An
  // INT_MAX byte limit only caps nothing; quality is clamped by Speex.
  struct Open {
    std::string name;
    int32_t rate, frame, limit, quality;
  };
  // A rate of INT_MAX opens here and fails in the short form above: here the frame size is given
  // and valid, there it is computed from the rate.
  for (const Open& o : {Open{"rate INT_MAX", INT_MAX, 320, 200, 8},
                        Open{"byte limit INT_MAX", 16000, 320, INT_MAX, 8},
                        Open{"quality INT_MIN", 16000, 160, 200, INT_MIN},
                        Open{"quality INT_MAX", 16000, 160, 200, INT_MAX}}) {
    // The capture copies the whole Open. The list the loop walks over is a temporary and is gone
    // by the time the row runs.
    rows.push_back({"SpeexEncoderInitialize2 " + o.name, [=] {
                      QcSpeexEncoder* e =
                          SpeexEncoderInitialize2(o.rate, o.frame, o.limit, o.quality, 1, 1, 1);
                      QcSpeexDecoder* d = SpeexDecoderInitialize2(o.rate, o.frame);
                      ASSERT_NE(e, nullptr);
                      ASSERT_NE(d, nullptr);
                      std::vector<int16_t> pcm(static_cast<size_t>(o.frame), 1000);
                      // With a byte limit of INT_MAX the encoder is not held to any useful size,
                      // so the buffer itself has to take its largest packet. The upper bound on n
                      // below checks that 512 bytes are enough.
                      Canary out(512);
                      for (int f = 0; f < 3; ++f) {
                        const int n = SpeexEncode(e, pcm.data(), out.data());
                        EXPECT_GE(n, 0);
                        EXPECT_LE(n, 512);
                        // The decoder writes back into `pcm`, so the second and third rounds
                        // encode the output of the round before.
                        EXPECT_EQ(SpeexDecode(d, n, out.data(), pcm.data()), o.frame);
                      }
                      SpeexEncoderDispose(e);
                      SpeexDecoderDispose(d);
                    }});
  }
  for (int32_t v : {-1, INT_MIN}) {
    rows.push_back({"SpeexDecode byte count " + label(v), [=] {
                      QcSpeexDecoder* d = SpeexDecoderInitialize(16000);
                      ASSERT_NE(d, nullptr);
                      Canary data, pcm;
                      // A negative count is an error and writes nothing, unlike a count of 0,
                      // which gives a frame in the next row.
                      EXPECT_EQ(SpeexDecode(d, v, data.data(), pcm.samples()), 0);
                      EXPECT_EQ(SpeexDecode2(d, data.data(), v, pcm.samples()), 0);
                      EXPECT_TRUE(pcm.untouched());
                      SpeexDecoderDispose(d);
                    }});
  }
  rows.push_back({"SpeexDecode byte count 0", [] {
                    // An empty packet still yields a frame.
                    QcSpeexDecoder* d = SpeexDecoderInitialize(16000);
                    ASSERT_NE(d, nullptr);
                    Canary data, pcm;
                    // The frame size is 16000 / 50 = 320 samples.
                    EXPECT_EQ(SpeexDecode(d, 0, data.data(), pcm.samples()), 320);
                    EXPECT_EQ(SpeexDecode(d, 0, nullptr, pcm.samples()), 320);
                    // Null data is accepted only together with a count of 0. With 20 bytes
                    // announced it fails, and so does a null output.
                    EXPECT_EQ(SpeexDecode(d, 20, nullptr, pcm.samples()), 0);
                    EXPECT_EQ(SpeexDecode(d, 20, data.data(), nullptr), 0);
                    SpeexDecoderDispose(d);
                  }});
}

void add_converter_rows(std::vector<Row>& rows) {
  struct Size {
    int32_t width, height;
  };
  // Each size but the last pairs one bad side with a valid 2, so both the width check and the
  // height check are exercised. The 3s are odd, and INT_MAX * 2 no longer fits 32 bits.
  for (const Size s :
       {Size{0, 2}, Size{2, 0}, Size{-2, 2}, Size{2, -2}, Size{INT_MIN, 2}, Size{2, INT_MIN},
        Size{3, 2}, Size{2, 3}, Size{INT_MAX, 2}, Size{2, INT_MAX}, Size{INT_MAX, INT_MAX}}) {
    // Every table-driven converter writes nothing for these sizes.
    rows.push_back({"table converters " + label(s.width) + "x" + label(s.height), [=] {
                      Canary src, dst, second;
                      // This converter takes the size last, the others below take it first. None
                      // of the results is looked at, so the untouched destinations are the whole
                      // check.
                      YUV420PtoRGBA32(src.data(), dst.data(), s.width, s.height);
                      ConvertYUY2toRGB24(s.width, s.height, src.data(), dst.data(), 1, 1);
                      ConvertYUY2toRGBA32(s.width, s.height, src.data(), dst.data(), second.data(),
                                          1, 1, 1);
                      RGB24toYUV420P(s.width, s.height, src.data(), dst.data());
                      RGBA32toYUV420P(s.width, s.height, src.data(), dst.data());
                      EXPECT_TRUE(dst.untouched());
                      EXPECT_TRUE(second.untouched());
                    }});
    rows.push_back({"RGBA32toI420ConverterOpen " + label(s.width) + "x" + label(s.height), [=] {
                      // The bad size is tried as the source and then as the destination, each time
                      // beside a valid partner.
                      EXPECT_EQ(RGBA32toI420ConverterOpen(s.width, s.height, 64, 48), nullptr);
                      EXPECT_EQ(RGBA32toI420ConverterOpen(64, 48, s.width, s.height), nullptr);
                    }});
  }
  // Null pointers at a good size write nothing; a null I420 destination still
  // leaves the RGBA32 one written, and the reverse.
  rows.push_back({"table converters null pointers", [] {
                    // An 8x8 picture needs at most 8 * 8 * 4 = 256 bytes, so every buffer has room
                    // and only the null pointer can stop a conversion.
                    Canary src, dst, second;
                    YUV420PtoRGBA32(nullptr, dst.data(), 8, 8);
                    YUV420PtoRGBA32(src.data(), nullptr, 8, 8);
                    ConvertYUY2toRGB24(8, 8, nullptr, dst.data(), 0, 0);
                    ConvertYUY2toRGBA32(8, 8, nullptr, dst.data(), second.data(), 0, 0, 0);
                    RGB24toYUV420P(8, 8, nullptr, dst.data());
                    RGBA32toYUV420P(8, 8, nullptr, dst.data());
                    EXPECT_TRUE(dst.untouched());
                    EXPECT_TRUE(second.untouched());
                    // With no destination there is nothing to compare; these calls only have to
                    // return.
                    ConvertYUY2toRGB24(8, 8, src.data(), nullptr, 0, 0);
                    RGB24toYUV420P(8, 8, src.data(), nullptr);
                    RGBA32toYUV420P(8, 8, src.data(), nullptr);
                    ConvertYUY2toRGBA32(8, 8, src.data(), nullptr, nullptr, 0, 0, 0);
                    std::memset(src.data(), 0x30, src.size());  // unlike the canary
                    ConvertYUY2toRGBA32(8, 8, src.data(), nullptr, second.data(), 0, 0, 0);
                    EXPECT_FALSE(second.untouched());
                  }});
  rows.push_back({"RGBA32toI420ConverterAction null pointers", [] {
                    QcRgba32ToI420Converter* c = RGBA32toI420ConverterOpen(64, 48, 32, 24);
                    ASSERT_NE(c, nullptr);
                    // Exact sizes for the converter opened above: 64 * 48 * 4 = 12288 bytes in and
                    // 32 * 24 * 3 / 2 = 1152 bytes out.
                    Canary src(64 * 48 * 4), dst(32 * 24 * 3 / 2);
                    RGBA32toI420ConverterAction(c, nullptr, dst.data());
                    RGBA32toI420ConverterAction(c, src.data(), nullptr);
                    EXPECT_TRUE(dst.untouched());
                    RGBA32toI420ConverterClose(c);
                  }});
}

void add_capture_rows(std::vector<Row>& rows) {
  // The server has a single output, number 0, so 1 is already past the end.
  for (int32_t index : {-1, 1, INT_MIN, INT_MAX}) {
    rows.push_back({"DxgiScreenCapOpen output " + label(index), [=] {
                      ASSERT_TRUE(x_server().ok());
                      // The open writes its geometry as consecutive int32_t values. A refused open
                      // has to leave all four of these as they were.
                      int32_t geometry[4] = {-7, -7, -7, -7};
                      EXPECT_EQ(DxgiScreenCapOpen(index, 0, geometry), nullptr);
                      for (int32_t g : geometry) EXPECT_EQ(g, -7);
                    }});
  }
  // A byte count of INT_MAX copies the whole picture and not one byte more;
  // a negative one copies nothing and fails; zero takes the image, copies
  // nothing.
  for (int32_t count : {INT_MAX, -1, INT_MIN, 0}) {
    rows.push_back({"DxgiScreenCapCapture byte count " + label(count), [=] {
                      ASSERT_TRUE(x_server().ok());
                      CaptureGeometry g{};
                      QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &g.width);
                      ASSERT_NE(cap, nullptr);
                      // Computed from the stride, as rows may be padded. With a stride of 320
                      // pixels this is 320 * 4 * 240 = 307200 bytes.
                      const size_t picture = size_t(g.stride_pixels) * 4 * size_t(g.height);
                      // The extra 4096 bytes are where a copy that runs past the picture would
                      // show, since a count of INT_MAX does not describe the real buffer.
                      Canary out(picture + 4096);
                      qc::test::XDesktop desktop(x_server().display());
                      ASSERT_TRUE(desktop.ok());
                      // Drawn after the capture was opened, so there is a fresh change to pick up.
                      // No byte of this colour equals the canary value, so copied pixels can be
                      // told from untouched ones.
                      desktop.fill(0, 0, 320, 240, 0x336699);
                      bool taken = false;
                      // A capture may return 0 when it has nothing to give yet, so it is tried up
                      // to ten times. For a negative count all ten have to fail.
                      for (int attempt = 0; attempt < 10 && !taken; ++attempt) {
                        taken = DxgiScreenCapCapture(cap, out.data(), count) != 0;
                      }
                      EXPECT_EQ(taken, count >= 0);
                      const size_t copied = count > 0 ? picture : 0;
                      size_t written = 0;
                      for (size_t i = 0; i < out.size(); ++i) {
                        // Ends as the position just after the last changed byte, so one changed
                        // byte beyond the picture is enough to break the limit below.
                        if (out[i] != kUntouched) written = i + 1;
                      }
                      EXPECT_LE(written, copied);
                      if (copied > 0) {
                        // The copy must reach into the last row: with a stride of 320 this asks
                        // for more than 307200 - 1280 = 305920 bytes. The end of that row may stay
                        // unchanged.
                        EXPECT_GT(written, copied - size_t(g.stride_pixels) * 4);
                      }
                      DxgiScreenCapClose(cap);
                    }});
  }
}

// One key frame of 64x48 with its parameter sets.
const std::vector<uint8_t>& key_packet(int codec) {
  // The first call encodes one packet for each codec and later calls reuse them, so the returned
  // reference stays valid. `codec` is used as the index and must be 0 or 1.
  static const std::vector<uint8_t> packets[2] = {qc_fuzz::encoded_packets(0, 64, 48, 1, 10)[0],
                                                  qc_fuzz::encoded_packets(1, 64, 48, 1, 10)[0]};
  return packets[codec];
}

// A decoder that opened must turn a real key frame into its picture.
void expect_decodes(QcVideoDecoder* decoder, int codec) {
  // VideoDecode writes 3 bytes a pixel, so the picture is 64 * 48 * 3 = 9216 bytes, and the length
  // has to report exactly that.
  std::vector<uint8_t> picture(64 * 48 * 3);
  int32_t length = kUnsetLength;
  const auto& packet = key_packet(codec);
  // The single packet has to give its picture in the same call. A decoder that holds pictures
  // back, as frame threading does, would fail here.
  EXPECT_EQ(VideoDecode(decoder, packet.data(), int32_t(packet.size()), picture.data(), &length),
            1);
  EXPECT_EQ(length, 64 * 48 * 3);
}

void add_video_rows(std::vector<Row>& rows) {
  for (int codec : {0, 1}) {
    const std::string name = codec ? "HEVC" : "H264";
    // Sizes: even and positive or nothing; the frame rate positive.
    struct Size {
      int32_t width, height;
    };
    for (const Size s : {Size{0, 48}, Size{64, 0}, Size{-64, 48}, Size{64, -48}, Size{INT_MIN, 48},
                         Size{INT_MAX, 48}, Size{64, INT_MAX}, Size{63, 48}, Size{64, 47}}) {
      rows.push_back(
          {"VideoEncoderOpen " + name + " " + label(s.width) + "x" + label(s.height), [=] {
             // These encoders store chroma at half the width and height, so the odd 63 and 47 are
             // refused along with the zero, negative and huge sizes.
             EXPECT_EQ(VideoEncoderOpen(codec, 0, s.width, s.height, 25, 10, 30, 0, 0), nullptr);
           }});
    }
    // Full chroma has no subsampled planes, so x264 takes odd sizes there;
    // what opens must encode a frame of its size.
    for (const Size s :
         {Size{0, 48}, Size{-64, 48}, Size{INT_MAX, 48}, Size{63, 48}, Size{64, 47}}) {
      rows.push_back(
          {"VideoEncoderOpen2 full chroma " + name + " " + label(s.width) + "x" + label(s.height),
           [=] {
             QcVideoEncoder* e =
                 VideoEncoderOpen2(1, 0, codec, 0, s.width, s.height, 25, 10, 30, 0, 0);
             // Only these widths have to be refused. The odd sizes may open or not, depending on
             // the codec, and the row then ends early or goes on to encode.
             if (s.width <= 0 || s.width == INT_MAX) {
               EXPECT_EQ(e, nullptr);
             }
             if (!e) return;
             // Sized from the odd dimensions themselves: 63x48 takes 63 * 48 * 4 = 12096 bytes.
             std::vector<uint8_t> frame(size_t(s.width) * size_t(s.height) * 4, 60);
             std::vector<uint8_t> packet(size_t(s.width) * size_t(s.height) * 8 + 65536);
             int32_t length = 0;
             EXPECT_EQ(VideoEncodeRGBA32(e, frame.data(), 0, 1, packet.data(), &length), 1);
             EXPECT_GT(length, 0);
             VideoEncoderClose(e);
           }});
    }
    for (int32_t fps : {0, -25, INT_MIN}) {
      rows.push_back({"VideoEncoderOpen " + name + " frame rate " + label(fps), [=] {
                        EXPECT_EQ(VideoEncoderOpen(codec, 0, 64, 48, fps, 10, 30, 0, 0), nullptr);
                      }});
    }
    // Values the header gives no range for: the encoder opens and works, or
    // refuses to open; never a handle that cannot encode.
    struct Setting {
      std::string name;
      int32_t fps, gop, quality;
    };
    // Each entry changes one setting and keeps the others at 25 frames a second, a gop of 10 and a
    // quality of 30, so a failure points to that setting.
    for (const Setting& c :
         {Setting{"frame rate INT_MAX", INT_MAX, 10, 30}, Setting{"gop 0", 25, 0, 30},
          Setting{"gop -1", 25, -1, 30}, Setting{"gop INT_MIN", 25, INT_MIN, 30},
          Setting{"gop INT_MAX", 25, INT_MAX, 30}, Setting{"quality -1", 25, 10, -1},
          Setting{"quality 52", 25, 10, 52}, Setting{"quality INT_MIN", 25, 10, INT_MIN},
          Setting{"quality INT_MAX", 25, 10, INT_MAX}}) {
      rows.push_back(
          {"VideoEncoderOpen " + name + " " + c.name, [=] {
             QcVideoEncoder* e = VideoEncoderOpen(codec, 0, 64, 48, c.fps, c.gop, c.quality, 0, 0);
             // A refusal passes. What may not happen is an open that succeeds and is followed by
             // an encode that fails.
             if (!e) return;
             const auto frame = qc_fuzz::moving_picture(64, 48, 0);
             std::vector<uint8_t> packet(64 * 48 * 4 + 65536);
             int32_t length = 0;
             // The first frame has to come out as a packet at once, so an encoder that looks ahead
             // before giving output would fail here.
             EXPECT_EQ(VideoEncodeYUV420P(e, frame.data(), 0, 1, packet.data(), &length), 1);
             EXPECT_GT(length, 0);
             VideoEncoderClose(e);
           }});
    }
    // The frame length is ignored: the size follows from the encoder's.
    for (int32_t v : {0, -1, INT_MIN, INT_MAX}) {
      // The I420 frame really has 64 * 48 * 3 / 2 = 4608 bytes. None of the lengths tried matches
      // that, and each must still encode.
      rows.push_back(
          {"VideoEncodeYUV420P " + name + " frame length " + label(v), [=] {
             QcVideoEncoder* e = VideoEncoderOpen(codec, 0, 64, 48, 25, 10, 30, 0, 0);
             ASSERT_NE(e, nullptr);
             const auto frame = qc_fuzz::moving_picture(64, 48, 0);
             std::vector<uint8_t> packed(64 * 48 * 4, 90), packet(64 * 48 * 4 + 65536);
             int32_t length = 0;
             EXPECT_EQ(VideoEncodeYUV420P(e, frame.data(), v, 1, packet.data(), &length), 1);
             EXPECT_GT(length, 0);
             // The same encoder goes from I420 to RGBA32 and then RGB24. `packed` has 4 bytes a
             // pixel and so covers both of these.
             EXPECT_EQ(VideoEncodeRGBA32(e, packed.data(), v, 1, packet.data(), &length), 1);
             EXPECT_EQ(VideoEncodeRGB24(e, packed.data(), v, 1, packet.data(), &length), 1);
             VideoEncoderClose(e);
           }});
    }
    for (const Size s : {Size{0, 48}, Size{64, 0}, Size{-1, 48}, Size{INT_MIN, INT_MIN},
                         Size{INT_MAX, 48}, Size{INT_MAX, INT_MAX}}) {
      rows.push_back(
          {"VideoDecoderOpen " + name + " " + label(s.width) + "x" + label(s.height), [=] {
             EXPECT_EQ(VideoDecoderOpen(codec, 0, s.width, s.height, 0, 0), nullptr);
             // The window form with a null window has to refuse the same sizes as the plain form.
             EXPECT_EQ(VideoDecoderOpen2(nullptr, 0, codec, 0, s.width, s.height, 0, 0), nullptr);
           }});
    }
    for (int32_t threads : {-1, INT_MIN, INT_MAX}) {
      // Unlike a bad size, a strange thread count does not stop the open, and the decoder has to
      // give a correct picture afterwards.
      rows.push_back({"VideoDecoderOpen " + name + " threads " + label(threads), [=] {
                        QcVideoDecoder* d = VideoDecoderOpen(codec, threads, 64, 48, 0, 0);
                        ASSERT_NE(d, nullptr);
                        expect_decodes(d, codec);
                        VideoDecoderClose(d);
                      }});
    }
    for (int32_t v : {0, -1, INT_MIN}) {
      // In FFmpeg an empty packet means the end of the stream, after which a decoder takes no more
      // input until it is flushed. These lengths must therefore be turned away before they reach
      // it, which the real packet at the end of the row checks.
      rows.push_back({"VideoDecode " + name + " packet length " + label(v), [=] {
                        QcVideoDecoder* d = VideoDecoderOpen(codec, 1, 64, 48, 0, 0);
                        ASSERT_NE(d, nullptr);
                        // Four bytes a pixel, so the same buffer serves the RGB24 call and the
                        // RGBA32 call.
                        Canary picture(64 * 48 * 4);
                        int32_t length = kUnsetLength;
                        const auto& packet = key_packet(codec);
                        EXPECT_EQ(VideoDecode(d, packet.data(), v, picture.data(), &length), 0);
                        EXPECT_EQ(VideoDecodeToRGBA32(d, packet.data(), v, picture.data(), &length),
                                  0);
                        EXPECT_TRUE(picture.untouched());
                        EXPECT_EQ(length, kUnsetLength);
                        expect_decodes(d, codec);  // and the decoder is not drained
                        VideoDecoderClose(d);
                      }});
    }
  }
  // The window calls on a plain decoder change nothing, whatever the region.
  for (int32_t v : {0, -1, INT_MIN, INT_MAX}) {
    rows.push_back({"VideoDecoderChangeRenderRegion plain decoder " + label(v), [=] {
                      QcVideoDecoder* d = VideoDecoderOpen(0, 1, 64, 48, 0, 0);
                      ASSERT_NE(d, nullptr);
                      VideoDecoderChangeRenderRegion(d, v, v, v, v);
                      VideoDecoderChangeDxva2HWND(d, nullptr);
                      // Refresh returns 0 here, for a null handle and for the window decoder below
                      // alike, so its result does not tell these cases apart.
                      EXPECT_EQ(VideoDecoderRefresh(d), 0);
                      expect_decodes(d, 0);
                      VideoDecoderClose(d);
                    }});
  }
  // A window decoder takes any region ("no check is made on the values") and
  // goes on decoding and drawing; a window that does not exist, or a bad
  // size, gives null.
  for (int32_t v : {0, -1, INT_MIN, INT_MAX}) {
    rows.push_back({"VideoDecoderChangeRenderRegion window decoder " + label(v), [=] {
                      ASSERT_TRUE(x_server().ok());
                      // Declared before the decoder is opened, so the window is still there when
                      // the decoder is closed.
                      qc::test::XWindows windows(x_server().display());
                      const uint32_t window = windows.create(0, 0, 160, 120);
                      windows.sync();
                      QcVideoDecoder* d =
                          VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(uintptr_t{window}), 0,
                                            0, 0, 64, 48, 0, 0);
                      ASSERT_NE(d, nullptr);
                      VideoDecoderChangeRenderRegion(d, v, v, v, v);
                      // Mixes INT_MAX with v, so that differences between the values can leave the
                      // 32-bit range: INT_MAX - (-1) does not fit. The region is set before the
                      // first picture, so the decode below has to cope with it.
                      VideoDecoderChangeRenderRegion(d, INT_MAX, v, INT_MAX, v);
                      expect_decodes(d, 0);
                      EXPECT_EQ(VideoDecoderRefresh(d), 0);
                      VideoDecoderClose(d);
                    }});
  }
  // The smallest non-zero id, the largest that fits in 29 bits, and a value with every bit of the
  // pointer set, which is wider than an X id on a 64-bit machine.
  for (uintptr_t window : {uintptr_t{1}, uintptr_t{0x1fffffff}, ~uintptr_t{0}}) {
    rows.push_back({"VideoDecoderOpen2 no such window " + std::to_string(window), [=] {
                      ASSERT_TRUE(x_server().ok());
                      EXPECT_EQ(VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(window), 0, 0, 0,
                                                  64, 48, 0, 0),
                                nullptr);
                      // The null result does not say why the open failed, so an error code has to
                      // be left behind as well.
                      EXPECT_NE(GetLastErrorCode(), 0);
                    }});
  }
  for (int32_t v : {0, -1, INT_MIN}) {
    // The window is real and the height valid, so the width alone has to cause the refusal.
    rows.push_back({"VideoDecoderOpen2 window decoder size " + label(v), [=] {
                      ASSERT_TRUE(x_server().ok());
                      qc::test::XWindows windows(x_server().display());
                      const uint32_t window = windows.create(0, 0, 160, 120);
                      windows.sync();
                      EXPECT_EQ(
                          VideoDecoderOpen2(reinterpret_cast<QcWindowHandle>(uintptr_t{window}), 0,
                                            0, 0, v, 48, 0, 0),
                          nullptr);
                    }});
  }
  // The value -2 is even, so it has to be refused for its sign and could not be caught by a check
  // for odd sizes.
  for (int32_t v : {0, -2, INT_MIN, INT_MAX}) {
    rows.push_back({"OpenMJpegDecoder size " + label(v), [=] {
                      EXPECT_EQ(OpenMJpegDecoder(v, 48, 0, 0), nullptr);
                      EXPECT_EQ(OpenMJpegDecoder(64, v, 0, 0), nullptr);
                    }});
  }
  for (int32_t v : {0, -1, INT_MIN}) {
    rows.push_back(
        {"DecodeMJpeg length " + label(v), [=] {
           QcMJpegDecoder* d = OpenMJpegDecoder(32, 24, 0, 0);
           ASSERT_NE(d, nullptr);
           const auto image = qc_fuzz::jpeg_image(32, 24, AV_PIX_FMT_YUVJ420P, 0);
           // The exact sizes of a 32x24 picture: 3072 bytes for RGBA32, which also covers RGB24,
           // and 1152 for I420.
           Canary colour(32 * 24 * 4), i420(32 * 24 * 3 / 2);
           EXPECT_EQ(DecodeMJpegToRGB(d, image.data(), v, colour.data()), 0);
           EXPECT_EQ(DecodeMJpegToRGBA32(d, image.data(), v, 0, colour.data(), i420.data()), 0);
           EXPECT_TRUE(colour.untouched());
           EXPECT_TRUE(i420.untouched());
           // The refused calls must leave the decoder as it was opened: the same image with its
           // true length still decodes.
           EXPECT_EQ(DecodeMJpegToRGBA32(d, image.data(), int32_t(image.size()), 0, colour.data(),
                                         i420.data()),
                     1);
           CloseMJpegDecoder(d);
         }});
  }
}

// GoogleTest asks for the whole list before it runs the first test, so building it must not open
// anything. Servers, windows and codecs are made inside the checks.
std::vector<Row> size_rows() {
  std::vector<Row> rows;
  add_audio_codec_rows(rows);
  add_resampler_rows(rows);
  add_speex_rows(rows);
  add_converter_rows(rows);
  add_capture_rows(rows);
  add_video_rows(rows);
  return rows;
}

// GoogleTest accepts only letters, digits and underscores in these names, so "byte count minus1"
// becomes "byte_count_minus1". Rows that differ only in punctuation would end up with the same
// name, so new rows need distinct words or numbers.
std::string test_name(const std::string& row) {
  std::string name;
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char c : row) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class NullHandle : public ::testing::TestWithParam<Row> {};
TEST_P(NullHandle, DoesNothingAndReturnsTheFailureResult) {
  // An ASSERT inside a check returns from that lambda only, which ends the row since nothing
  // follows the call.
  GetParam().check();
}
INSTANTIATE_TEST_SUITE_P(Exports, NullHandle, ::testing::ValuesIn(null_handle_rows()),
                         [](const auto& info) { return test_name(info.param.name); });

class BadSize : public ::testing::TestWithParam<Row> {};
TEST_P(BadSize, GivesTheDocumentedResult) {
  GetParam().check();
}
// Shares the prefix Exports with the suite above. The fixture's name keeps the two sets of tests
// apart, so a row name has to be unique only within its own list.
INSTANTIATE_TEST_SUITE_P(Exports, BadSize, ::testing::ValuesIn(size_rows()),
                         [](const auto& info) { return test_name(info.param.name); });

}  // namespace
