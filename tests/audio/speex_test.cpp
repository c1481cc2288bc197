// The Speex voice codec: the mode rule, round trips of real signals, the
// preprocessor's effect on the caller's frame (VAD, denoise, AGC), the output
// byte limit, and both decode forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/speex_decoder.h"
#include "audio/speex_encoder.h"
#include "quelmo_codecs.h"
#include "support/audio_measure.h"
#include "support/audio_referee.h"
#include "support/audio_signals.h"
#include "support/stderr_capture.h"

namespace {

using qc_test::Signal;

constexpr int kRate = 16000;
constexpr int kLimit = 200;  // more than any frame at any quality
constexpr uint8_t kUntouched = 0xA5;

const qc::SpeexEncoder& record_of(QcSpeexEncoder* handle) {
  return *reinterpret_cast<qc::SpeexEncoder*>(handle);
}
const qc::SpeexDecoder& record_of(QcSpeexDecoder* handle) {
  return *reinterpret_cast<qc::SpeexDecoder*>(handle);
}

// The frames of a signal, one vector per frame.
std::vector<std::vector<int16_t>> frames_of(const Signal& signal, int frame_size) {
  const auto samples = qc_test::to_s16(signal);
  std::vector<std::vector<int16_t>> frames;
  for (size_t at = 0; at + size_t(frame_size) <= samples.size(); at += size_t(frame_size)) {
    frames.emplace_back(samples.begin() + long(at), samples.begin() + long(at) + frame_size);
  }
  return frames;
}

// ---- Mode rule ----------------------------------------------------------------

TEST(SpeexMode, ShortFormsAreWidebandWithAgcAt16kHz) {
  QcSpeexEncoder* encoder = SpeexEncoderInitialize(kRate, kLimit, 8, 0, 0);
  ASSERT_NE(encoder, nullptr);
  const auto& e = record_of(encoder);
  EXPECT_EQ(e.mode.modeID, SPEEX_MODEID_WB);
  EXPECT_EQ(e.frame_size, 320);
  EXPECT_TRUE(e.agc);
  int frame_size = 0;
  speex_encoder_ctl(e.state.get(), SPEEX_GET_FRAME_SIZE, &frame_size);
  EXPECT_EQ(frame_size, 320);
  SpeexEncoderDispose(encoder);

  QcSpeexDecoder* decoder = SpeexDecoderInitialize(kRate);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(record_of(decoder).mode.modeID, SPEEX_MODEID_WB);
  EXPECT_EQ(record_of(decoder).frame_size, 320);
  SpeexDecoderDispose(decoder);
}

struct ModeCase {
  int rate, frame_size;
  int mode_id;  // -1: refused
};

class SpeexModeRule : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SpeexModeRule, PicksTheModeAndRefusesFramesItCannotCode) {
  const ModeCase& c = GetParam();
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(c.rate, c.frame_size, kLimit, 8, 1, 1, 1);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize2(c.rate, c.frame_size);
  if (c.mode_id < 0) {
    EXPECT_EQ(encoder, nullptr);
    EXPECT_EQ(decoder, nullptr);
  } else {
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(record_of(encoder).mode.modeID, c.mode_id);
    EXPECT_EQ(record_of(decoder).mode.modeID, c.mode_id);
    int frame_size = 0;
    speex_decoder_ctl(record_of(decoder).state.get(), SPEEX_GET_FRAME_SIZE, &frame_size);
    EXPECT_EQ(frame_size, c.frame_size);
  }
  SpeexEncoderDispose(encoder);
  SpeexDecoderDispose(decoder);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, SpeexModeRule,
    ::testing::Values(ModeCase{16000, 160, SPEEX_MODEID_NB}, ModeCase{16000, 320, SPEEX_MODEID_WB},
                      // 8000 / 160 is 50: wideband, whose frame is 320,
                      // so the narrowband mode that fits.
                      ModeCase{8000, 160, SPEEX_MODEID_NB}, ModeCase{8000, 320, SPEEX_MODEID_WB},
                      ModeCase{8000, 80, -1},
                      // 32000 / 320 is 100: narrowband, whose frame is 160.
                      ModeCase{32000, 320, SPEEX_MODEID_WB}, ModeCase{32000, 640, -1},
                      ModeCase{16000, 640, -1}, ModeCase{16000, 0, -1}, ModeCase{16000, -160, -1},
                      ModeCase{0, 160, -1}, ModeCase{-16000, 160, -1}));

TEST(SpeexMode, ShortFormsAreNarrowbandAt8kHz) {
  QcSpeexEncoder* encoder = SpeexEncoderInitialize(8000, kLimit, 8, 0, 0);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize(8000);
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(record_of(encoder).mode.modeID, SPEEX_MODEID_NB);
  EXPECT_EQ(record_of(encoder).frame_size, 160);
  EXPECT_EQ(record_of(decoder).mode.modeID, SPEEX_MODEID_NB);
  SpeexEncoderDispose(encoder);
  SpeexDecoderDispose(decoder);
}

TEST(SpeexMode, ShortFormsRefuseRatesWhoseFrameNoModeCodes) {
  for (int rate : {32000, 12000, 40, 0}) {  // 40 Hz gives a zero frame size
    EXPECT_EQ(SpeexEncoderInitialize(rate, kLimit, 8, 1, 1), nullptr) << rate;
    EXPECT_EQ(SpeexDecoderInitialize(rate), nullptr) << rate;
  }
  EXPECT_EQ(SpeexEncoderInitialize(kRate, 0, 8, 1, 1), nullptr);  // no room for any byte
  EXPECT_EQ(SpeexEncoderInitialize(kRate, -1, 8, 1, 1), nullptr);
}

// ---- Round trips ----------------------------------------------------------------

class SpeexRoundTrip : public ::testing::TestWithParam<int> {};

// Speex is a speech codec and does not keep a waveform, so the check is on
// what it does keep: the tone's frequency and level, and a decoded signal
// that is mostly that tone (at quality 8 about 19 dB above the rest in
// narrowband and 29 dB in wideband here; a wrong mode or a misread frame
// gives 0 dB or less). Both decode forms give the same samples.
TEST_P(SpeexRoundTrip, KeepsAToneAndBothDecodeFormsAgree) {
  const int frame_size = GetParam();
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(kRate, frame_size, kLimit, 8, 0, 0, 0);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize2(kRate, frame_size);
  QcSpeexDecoder* decoder2 = SpeexDecoderInitialize2(kRate, frame_size);
  ASSERT_TRUE(encoder && decoder && decoder2);

  Signal output;
  for (auto& frame : frames_of(qc_test::sine(kRate, 440.0, 0.3, kRate), frame_size)) {
    std::vector<uint8_t> packet(kLimit, 0);
    const int bytes = SpeexEncode(encoder, frame.data(), packet.data());
    ASSERT_GT(bytes, 0);
    std::vector<int16_t> pcm(size_t(frame_size), 0), pcm2(size_t(frame_size), 1);
    ASSERT_EQ(SpeexDecode(decoder, bytes, packet.data(), pcm.data()), frame_size);
    ASSERT_EQ(SpeexDecode2(decoder2, packet.data(), bytes, pcm2.data()), frame_size);
    ASSERT_EQ(pcm, pcm2);
    const Signal decoded = qc_test::from_s16(pcm.data(), pcm.size());
    output.insert(output.end(), decoded.begin(), decoded.end());
  }
  const size_t start = kRate / 4;  // past the codec's start-up
  EXPECT_NEAR(qc_test::tone_frequency(output, kRate, start), 440.0, 2.0);
  const auto fit = qc_test::fit_tone(output, kRate, 440.0, start, output.size() - start);
  EXPECT_NEAR(qc_test::to_db(fit.amplitude / 0.3), 0.0, 1.0);
  EXPECT_GT(fit.snr_db, 10.0);
  SpeexEncoderDispose(encoder);
  SpeexDecoderDispose(decoder);
  SpeexDecoderDispose(decoder2);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpeexRoundTrip, ::testing::Values(160, 320), [](const auto& info) {
  return std::string(info.param == 160 ? "Narrowband" : "Wideband");
});

// FFmpeg's libspeex as the judge, both ways: it decodes our frames (in Ogg,
// as Speex files carry them) and we decode its, in the telephony
// narrowband configuration (8000 Hz, 20 ms) and in wideband. Each way keeps
// the tone as the round trip does; a wrong mode decodes to noise.
struct RefereeCase {
  const char* name;
  int rate, frame_size;
};

class SpeexReferee : public ::testing::TestWithParam<RefereeCase> {
 protected:
  static void expect_tone(const Signal& decoded, int rate) {
    const size_t start = size_t(rate) / 4;  // past the codec's start-up
    EXPECT_NEAR(qc_test::tone_frequency(decoded, rate, start), 440.0, 2.0);
    const auto fit = qc_test::fit_tone(decoded, rate, 440.0, start, decoded.size() - 2 * start);
    EXPECT_NEAR(qc_test::to_db(fit.amplitude / 0.3), 0.0, 1.0);
    EXPECT_GT(fit.snr_db, 10.0);
  }
};

TEST_P(SpeexReferee, DecodesOurFramesAndWeDecodeItsFrames) {
  const RefereeCase& c = GetParam();
  if (!qc_test::referee_has_speex()) GTEST_SKIP() << "the referee's FFmpeg has no Speex";
  const Signal tone = qc_test::sine(c.rate, 440.0, 0.3, size_t(c.rate) * 2);

  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(c.rate, c.frame_size, kLimit, 8, 0, 0, 0);
  ASSERT_NE(encoder, nullptr);
  qc_test::Packets ours;
  for (auto& frame : frames_of(tone, c.frame_size)) {
    std::vector<uint8_t> packet(kLimit, 0);
    const int bytes = SpeexEncode(encoder, frame.data(), packet.data());
    ASSERT_GT(bytes, 0);
    packet.resize(size_t(bytes));
    ours.push_back(packet);
  }
  SpeexEncoderDispose(encoder);
  const auto referee_pcm = qc_test::referee_speex_decode(ours, c.rate);
  ASSERT_GE(referee_pcm.size(), ours.size() * size_t(c.frame_size) * 2 * 9 / 10);
  {
    SCOPED_TRACE("ours decoded by the referee");
    expect_tone(qc_test::from_s16_bytes(referee_pcm.data(), referee_pcm.size()), c.rate);
  }

  const auto theirs = qc_test::referee_speex_packets(qc_test::to_s16_bytes(tone), c.rate);
  ASSERT_GE(theirs.size(), ours.size() * 9 / 10);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize2(c.rate, c.frame_size);
  ASSERT_NE(decoder, nullptr);
  Signal decoded;
  for (const auto& packet : theirs) {
    std::vector<int16_t> pcm(size_t(c.frame_size), 0);
    ASSERT_EQ(SpeexDecode(decoder, int(packet.size()), packet.data(), pcm.data()), c.frame_size);
    const Signal frame = qc_test::from_s16(pcm.data(), pcm.size());
    decoded.insert(decoded.end(), frame.begin(), frame.end());
  }
  SpeexDecoderDispose(decoder);
  SCOPED_TRACE("the referee's decoded by ours");
  expect_tone(decoded, c.rate);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpeexReferee,
                         ::testing::Values(RefereeCase{"Narrowband8kHz", 8000, 160},
                                           RefereeCase{"Wideband16kHz", 16000, 320}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The preprocessor ----------------------------------------------------------

// One second of digital silence, then syllable-like bursts, then silence.
TEST(SpeexPreprocess, VadDropsDigitalSilenceAndKeepsSpeechLikeBursts) {
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(kRate, 320, kLimit, 8, 1, 0, 0);
  ASSERT_NE(encoder, nullptr);
  const auto silent = frames_of(qc_test::silence(kRate), 320);
  const auto bursts = frames_of(qc_test::speech_like_bursts(kRate, kRate, 0.3, 200, 100, 3), 320);

  for (auto frame : silent) {
    std::vector<uint8_t> output(kLimit, kUntouched);
    EXPECT_EQ(SpeexEncode(encoder, frame.data(), output.data()), 0);
    EXPECT_TRUE(
        std::all_of(output.begin(), output.end(), [](uint8_t b) { return b == kUntouched; }));
    // The frame holds what the preprocessor made of it: still silence.
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](int16_t s) { return s == 0; }));
  }
  int kept = 0;
  for (auto frame : bursts) {
    std::vector<uint8_t> output(kLimit, kUntouched);
    kept += SpeexEncode(encoder, frame.data(), output.data()) > 0;
  }
  // Every burst frame, and the short gaps inside the hangover, are kept.
  EXPECT_GE(kept, int(bursts.size()) * 9 / 10);
  // Silence again: dropped once the VAD's hangover (some 300 ms) has passed.
  std::vector<int> results;
  for (auto frame : frames_of(qc_test::silence(kRate), 320)) {
    std::vector<uint8_t> output(kLimit, kUntouched);
    results.push_back(SpeexEncode(encoder, frame.data(), output.data()));
  }
  EXPECT_TRUE(std::all_of(results.begin() + 25, results.end(), [](int r) { return r == 0; }));
  SpeexEncoderDispose(encoder);
}

struct PreprocessCase {
  const char* name;
  int vad, denoise, agc;
  bool rewrites;  // the preprocessor runs and suppresses noise
};

class SpeexPreprocessFlags : public ::testing::TestWithParam<PreprocessCase> {};

// Steady noise: with denoise or VAD on, the preprocessor runs (noise
// suppression is its default), rewrites the frame and takes the noise down
// well below its input level once it has learnt it; with both off it does
// not run, AGC or not, and the frame is left alone and always encoded. With
// VAD on, a frame it drops is rewritten all the same.
TEST_P(SpeexPreprocessFlags, RewritesTheFrameOnlyWhenItRuns) {
  const PreprocessCase& c = GetParam();
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(kRate, 320, kLimit, 8, c.vad, c.denoise, c.agc);
  ASSERT_NE(encoder, nullptr);
  const auto frames = frames_of(qc_test::white_noise(2 * kRate, 0.05, 9), 320);
  int changed = 0;
  double in_power = 0.0, out_power = 0.0;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::vector<int16_t> frame = frames[i];
    std::vector<uint8_t> output(kLimit, kUntouched);
    const int bytes = SpeexEncode2(encoder, frame.data(), output.data());
    if (!c.vad) {
      EXPECT_GT(bytes, 0) << "frame " << i;
    }
    changed += frame != frames[i];
    if (i >= frames.size() * 3 / 4) {
      in_power += std::pow(qc_test::rms(qc_test::from_s16(frames[i].data(), 320)), 2);
      out_power += std::pow(qc_test::rms(qc_test::from_s16(frame.data(), 320)), 2);
    }
  }
  if (c.rewrites) {
    EXPECT_EQ(changed, int(frames.size()));
    EXPECT_LT(10.0 * std::log10(out_power / in_power), -6.0);
  } else {
    EXPECT_EQ(changed, 0);
  }
  SpeexEncoderDispose(encoder);
}

INSTANTIATE_TEST_SUITE_P(Flags, SpeexPreprocessFlags,
                         ::testing::Values(PreprocessCase{"DenoiseOnly", 0, 1, 0, true},
                                           PreprocessCase{"VadOnlyStillDenoises", 1, 0, 0, true},
                                           PreprocessCase{"AllOn", 1, 1, 1, true},
                                           PreprocessCase{"AgcAloneDoesNotRun", 0, 0, 1, false},
                                           PreprocessCase{"AllOff", 0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The output byte limit -----------------------------------------------------

TEST(SpeexEncode, TheOutputByteLimitCutsTheFrame) {
  constexpr int kCut = 10;
  QcSpeexEncoder* whole = SpeexEncoderInitialize2(kRate, 320, kLimit, 8, 0, 0, 0);
  QcSpeexEncoder* cut = SpeexEncoderInitialize2(kRate, 320, kCut, 8, 0, 0, 0);
  ASSERT_TRUE(whole && cut);
  for (auto frame : frames_of(qc_test::chirp(kRate, 300.0, 3000.0, 0.3, kRate / 2), 320)) {
    auto copy = frame;
    std::vector<uint8_t> out_whole(kLimit, kUntouched), out_cut(kLimit, kUntouched);
    const int bytes = SpeexEncode(whole, frame.data(), out_whole.data());
    ASSERT_GT(bytes, kCut);
    ASSERT_EQ(SpeexEncode(cut, copy.data(), out_cut.data()), kCut);
    EXPECT_TRUE(std::equal(out_cut.begin(), out_cut.begin() + kCut, out_whole.begin()));
    EXPECT_TRUE(std::all_of(out_cut.begin() + kCut, out_cut.end(),
                            [](uint8_t b) { return b == kUntouched; }));
  }
  SpeexEncoderDispose(whole);
  SpeexEncoderDispose(cut);
}

// ---- Bad input -------------------------------------------------------------------

TEST(SpeexCalls, NullHandlesAndPointersReturnZero) {
  std::vector<int16_t> pcm(320, 0);
  std::vector<uint8_t> data(kLimit, 0);
  EXPECT_EQ(SpeexEncode(nullptr, pcm.data(), data.data()), 0);
  EXPECT_EQ(SpeexEncode2(nullptr, pcm.data(), data.data()), 0);
  EXPECT_EQ(SpeexDecode(nullptr, 10, data.data(), pcm.data()), 0);
  EXPECT_EQ(SpeexDecode2(nullptr, data.data(), 10, pcm.data()), 0);
  SpeexEncoderDispose(nullptr);
  SpeexDecoderDispose(nullptr);

  QcSpeexEncoder* encoder = SpeexEncoderInitialize(kRate, kLimit, 8, 0, 0);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize(kRate);
  ASSERT_TRUE(encoder && decoder);
  EXPECT_EQ(SpeexEncode(encoder, nullptr, data.data()), 0);
  EXPECT_EQ(SpeexEncode(encoder, pcm.data(), nullptr), 0);
  EXPECT_EQ(SpeexDecode(decoder, 10, nullptr, pcm.data()), 0);
  EXPECT_EQ(SpeexDecode(decoder, 10, data.data(), nullptr), 0);
  EXPECT_EQ(SpeexDecode(decoder, -1, data.data(), pcm.data()), 0);
  SpeexEncoderDispose(encoder);
  SpeexDecoderDispose(decoder);
}

// A damaged packet still yields a whole frame. libspeex reports what it found
// on standard error itself, one line per message.
TEST(SpeexCalls, GarbagePacketsYieldAFrameAndSpeexReportsOnStandardError) {
  for (int frame_size : {160, 320}) {
    QcSpeexDecoder* decoder = SpeexDecoderInitialize2(kRate, frame_size);
    ASSERT_NE(decoder, nullptr);
    std::vector<int16_t> pcm(static_cast<size_t>(frame_size));  // exact size: ASan sees an overrun
    // Narrowband flag 0, then sub-mode 9: an invalid mode.
    const uint8_t invalid_mode[] = {0x48, 0x00, 0x00, 0x00};
    testing::internal::CaptureStderr();
    EXPECT_EQ(SpeexDecode(decoder, 4, invalid_mode, pcm.data()), frame_size);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages, "notification: Invalid mode encountered. The stream is corrupted.\n");

    std::mt19937 random(99);
    testing::internal::CaptureStderr();
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<uint8_t> packet(random() % 120);
      for (auto& b : packet) b = uint8_t(random());
      EXPECT_EQ(SpeexDecode2(decoder, packet.data(), int32_t(packet.size()), pcm.data()),
                frame_size);
    }
    const std::string more = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(more.empty() || more.back() == '\n');
    SpeexDecoderDispose(decoder);
  }
}

void collect(int32_t level, const char* message, void* user) {
  static_cast<std::vector<std::pair<int32_t, std::string>>*>(user)->emplace_back(level, message);
}

// With a log handler installed, Speex's own lines (SpeexDSP's warning at every
// preprocessor with voice detection, the decoder's note on a bad mode) reach
// the handler and nothing reaches standard error, where Speex was built for
// the library (linked in, or its DLLs on Windows). A system Speex writes them
// to standard error itself.
TEST(SpeexCalls, SpeexLinesGoToTheLogHandler) {
  std::vector<std::pair<int32_t, std::string>> received;
  QcSetLogHandler(collect, QC_LOG_INFO, &received);
  qc_test::StderrCapture err;
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(kRate, 320, kLimit, 8, 1, 0, 0);
  QcSpeexDecoder* decoder = SpeexDecoderInitialize2(kRate, 160);
  std::vector<int16_t> pcm(160);
  const uint8_t invalid_mode[] = {0x48, 0x00, 0x00, 0x00};
  EXPECT_EQ(SpeexDecode(decoder, 4, invalid_mode, pcm.data()), 160);
  const std::string written = err.text();
  QcSetLogHandler(nullptr, QC_LOG_QUIET, nullptr);
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  SpeexEncoderDispose(encoder);
  SpeexDecoderDispose(decoder);

  const std::string warning =
      "warning: The VAD has been replaced by a hack pending a complete rewrite";
  const std::string note = "notification: Invalid mode encountered. The stream is corrupted.";
#ifdef QC_TEST_SPEEX_LOGS_ROUTED
  EXPECT_EQ(written, "");
  const std::vector<std::pair<int32_t, std::string>> expected = {{QC_LOG_WARNING, warning + "\n"},
                                                                 {QC_LOG_INFO, note + "\n"}};
  EXPECT_EQ(received, expected);
#else
  EXPECT_EQ(written, warning + "\n" + note + "\n");
  EXPECT_TRUE(received.empty());
#endif
}

TEST(SpeexDecode, SamplesTruncateTowardZeroAndSaturate) {
  const std::pair<float, int16_t> cases[] = {
      {0.0f, 0},           {1.9f, 1},         {-1.9f, -1},         {32766.9f, 32766},
      {32767.5f, 32767},   {40000.0f, 32767}, {-32768.0f, -32768}, {-32768.9f, -32768},
      {-50000.0f, -32768}, {1e30f, 32767},    {std::nanf(""), 0}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(qc::speex_sample_to_int16(value), expected) << value;
  }
}

}  // namespace
