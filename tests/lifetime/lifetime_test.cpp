// Open, work and close cycles of every object kind, and every failing open,
// with the leak checker asked right after them in the AddressSanitizer build
// (valgrind's memcheck runs the same program as a second opinion). Objects
// are also closed with work in flight: packets the encoder still holds,
// frames the decoder has not given out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/xvfb_server.h"

#if defined(__SANITIZE_ADDRESS__)
#define QC_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Kept in a nested test, since a preprocessor without __has_feature could not parse the call in
// the same condition as the defined check.
#define QC_LEAK_CHECKER 1
#endif
#endif
#ifdef QC_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kCycles = 6;

// Fails the test when anything allocated so far is unreachable.
void expect_nothing_leaked(const std::string& what) {
#ifdef QC_LEAK_CHECKER
  // The recoverable check returns non-zero on a leak and lets the program go on, so it can be
  // asked again after each group of cycles. A leaked block stays unreachable, so later checks
  // report it again: the first failure names the culprit. Callers must have closed their objects
  // by then.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << what << " leaked";
#else
  (void)what;
#endif
}

// Makes a 500 Hz sine as interleaved 16-bit samples, low byte first. The samples argument counts
// per channel: 1024 samples of 2 channels give 4096 bytes.
std::vector<uint8_t> tone_bytes(int rate, int channels, int samples) {
  std::vector<uint8_t> bytes(static_cast<size_t>(samples * channels * 2));
  for (int i = 0; i < samples * channels; ++i) {
    // The integer division i / channels gives every channel of one instant the same value: in
    // stereo, i = 4 and i = 5 both take sample 2. At 48000 Hz, sample 24 is the peak, 5000 or
    // 0x1388, stored as 0x88 then 0x13.
    const auto v = static_cast<int16_t>(
        5000.0 * std::sin(2.0 * std::numbers::pi * 500.0 * (i / channels) / rate));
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
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  // Bytes in one block over all channels, two per sample: 2 channels of 1024 samples make 4096.
  // The loop steps through pcm by this amount.
  const int block_bytes = channels * frame * 2;
  const auto pcm = tone_bytes(rate, channels, frame * blocks);
  // The sum of both codecs' limits, the AAC one taken for 8 channels, so one buffer serves either
  // codec and the six channels used below.
  std::vector<uint8_t> packet(QC_OPUS_MAX_PACKET_BYTES + QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL * 8);
  std::vector<uint8_t> block(static_cast<size_t>(block_bytes));
  for (int b = 0; b < blocks; ++b) {
    int32_t length = 0;
    ASSERT_TRUE(AudioCodec_Encode(encoder, pcm.data() + b * block_bytes, block_bytes, packet.data(),
                                  &length));
    // The encoder may accept a block and hold it back, giving no packet yet, so there is nothing
    // to decode this time.
    if (length == 0) continue;
    int32_t out = 0;
    AudioCodec_Decode(decoder, packet.data(), length, block.data(), &out);
    // A damaged copy as well: the decoder's error paths release what they made.
    packet[0] ^= 0xFF;
    // Neither decode is checked: the decoder may hold its output back, and a damaged packet may be
    // refused or still decode. The damage is done in place, after the intact decode, and the next
    // packet overwrites it.
    AudioCodec_Decode(decoder, packet.data(), length, block.data(), &out);
  }
  // Neither object is drained first, so closing has to release the blocks and frames still inside.
  AudioCodec_CloseCodec(encoder);
  AudioCodec_CloseCodec(decoder);
}

void resampler_cycle(int rate, int channels, int bits) {
  QcAudioResampler* resampler = AudioResamplerOpen(rate, channels, bits);
  ASSERT_NE(resampler, nullptr);
  // Ten milliseconds of silence in the input format: 44100 Hz, 2 channels and 16 bits give 441 * 2
  // * 2 = 1764 bytes. The output buffer keeps one size whatever the input format.
  std::vector<uint8_t> input(static_cast<size_t>(rate / 100 * channels * (bits / 8)), 0);
  std::vector<uint8_t> output(320);
  for (int b = 0; b < 3; ++b) {
    ASSERT_TRUE(AudioResamplerAction10ms(resampler, input.data(), 0, output.data()));
  }
  AudioResamplerClose(resampler);
}

void speex_cycle(int frame, bool vad, bool denoise, bool agc) {
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(16000, frame, 200, 8, vad, denoise, agc);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize2(16000, frame);
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  const auto bytes = tone_bytes(16000, 1, frame);
  std::vector<int16_t> pcm(static_cast<size_t>(frame));
  // Both buffers hold frame * 2 bytes. The tone is stored low byte first, so a plain copy gives
  // the right samples on a little-endian machine.
  std::memcpy(pcm.data(), bytes.data(), bytes.size());
  std::vector<int16_t> decoded(static_cast<size_t>(frame));
  // As large as the byte limit passed to SpeexEncoderInitialize2 above; the two must change
  // together.
  uint8_t packet[200];
  for (int f = 0; f < 3; ++f) {
    const int n = SpeexEncode(encoder, pcm.data(), packet);
    EXPECT_EQ(SpeexDecode(decoder, n, packet, decoded.data()), frame);
  }
  SpeexEncoderDispose(encoder);
  SpeexDecoderDispose(decoder);
}

TEST(Lifetime, AudioObjectsLeakNothingOverCycles) {
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    // The first argument picks the codec, 0 for AAC and 1 for Opus. The Opus frames of 960 and 120
    // samples last 20 ms and 2.5 ms at 48000 Hz.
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
    SpeexEncoderDispose(SpeexEncoderInitialize(16000, 100, 4, 1, 1));
    SpeexDecoderDispose(SpeexDecoderInitialize(16000));
  }
  expect_nothing_leaked("audio cycles");
}

TEST(Lifetime, CaptureLeaksNothingOverCycles) {
  qc::test::XvfbServer server("320x240x24");
  ASSERT_TRUE(server.ok());
  // DxgiScreenCapOpen takes no display name, so the server is chosen through the environment,
  // which must be set before the first open.
  setenv("DISPLAY", server.display().c_str(), 1);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    CaptureGeometry geometry{};
    // The open fills the geometry through this pointer to its width; stride_pixels, read below,
    // comes from there too.
    QcDxgiScreenCap* cap = DxgiScreenCapOpen(0, 0, &geometry.width);
    ASSERT_NE(cap, nullptr);
    // Four bytes per pixel over the stride, which may differ from the width, times the 240 rows of
    // the server's screen.
    std::vector<uint8_t> picture(static_cast<size_t>(geometry.stride_pixels) * 4 * 240);
    DxgiScreenCapCapture(cap, picture.data(), static_cast<int32_t>(picture.size()));
    DxgiScreenCapClose(cap);
    // Also opens without a geometry to fill and closes without having captured.
    DxgiScreenCapClose(DxgiScreenCapOpen(0, 0, nullptr));
  }
  expect_nothing_leaked("capture cycles");
}

// Every way an open can fail, early (its arguments) or late (the codec or the
// platform refuses after objects were made).
struct FailingOpen {
  const char* what;
  std::function<bool()> open_and_close;  // true when the open returned null
};

// Closes a handle that should have been null, so an open that wrongly succeeds is reported as such
// and does not show up as a leak too.
template <typename Handle, typename Close>
bool null_or_close(Handle* handle, Close close) {
  if (!handle) return true;
  close(handle);
  return false;
}

// The cases outlive this function, so they capture the closing helpers by value; references would
// dangle once the list is returned.
std::vector<FailingOpen> failing_opens() {
  auto codec = [](QcAudioCodec* h) { return null_or_close(h, AudioCodec_CloseCodec); };
  auto resampler = [](QcAudioResampler* h) { return null_or_close(h, AudioResamplerClose); };
  auto speex_encoder = [](QcSpeexEncoder* h) { return null_or_close(h, SpeexEncoderDispose); };
  auto speex_decoder = [](QcSpeexDecoder* h) { return null_or_close(h, SpeexDecoderDispose); };
  auto cap = [](QcDxgiScreenCap* h) { return null_or_close(h, DxgiScreenCapClose); };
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
      {"Speex decoder rate", [=] { return speex_decoder(SpeexDecoderInitialize(8000)); }},
      {"capture output index", [=] { return cap(DxgiScreenCapOpen(7, 0, nullptr)); }},
      {"capture without a display",
       [=] {
         // Copied into a string because setenv may invalidate the pointer getenv returned.
         const std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
         setenv("DISPLAY", ":65000", 1);  // no server there
         const bool refused = cap(DxgiScreenCapOpen(0, 0, nullptr));
         // Put back before returning, since the remaining cycles and cases run in the same process
         // and would otherwise look for the missing server.
         setenv("DISPLAY", saved.c_str(), 1);
         return refused;
       }},
  };
}

TEST(Lifetime, FailingOpensLeakNothing) {
  // A working server is needed so that the case with a wrong output index fails on its index and
  // not for want of a display.
  qc::test::XvfbServer server("320x240x24");
  ASSERT_TRUE(server.ok());
  setenv("DISPLAY", server.display().c_str(), 1);
  for (const FailingOpen& f : failing_opens()) {
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      ASSERT_TRUE(f.open_and_close()) << f.what << " opened";
    }
    // Asked after each case, not once at the end, so the message names the open that leaked.
    expect_nothing_leaked(f.what);
  }
}

}  // namespace
