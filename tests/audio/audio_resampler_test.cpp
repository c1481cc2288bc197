// The 10 ms resampler: tones keep their frequency and level from every input
// format and common rate (against FFmpeg on the whole stream), every output
// block is written whole, 16 kHz mono passes through unchanged, the offset moves the block,
// and its messages reach standard error one line each.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/audio_measure.h"
#include "support/audio_referee.h"
#include "support/audio_signals.h"

namespace {

using qc_test::Signal;

constexpr int kOutputSamples = 160;
constexpr int kOutputBytes = 320;
constexpr int kOutputRate = 16000;

// The input bytes of a signal in the given sample width, every channel equal.
std::vector<uint8_t> input_bytes(const Signal& mono, int channels, int bits) {
  const Signal interleaved = qc_test::interleave(std::vector<Signal>(size_t(channels), mono));
  return bits == 16 ? qc_test::to_s16_bytes(interleaved) : qc_test::to_float_bytes(interleaved);
}

// A sample value no test signal reaches: what is left of it was not written.
constexpr uint8_t kUnwrittenByte = 0x7F;

// Runs whole 10 ms blocks through one resampler and returns the output. Each
// block is copied into a buffer of exactly its size, so that reading past it
// is caught by AddressSanitizer; every output block, the first included, must
// be written whole.
Signal resample_all(QcAudioResampler* resampler, const std::vector<uint8_t>& input,
                    size_t block_bytes) {
  Signal output;
  for (size_t at = 0; at + block_bytes <= input.size(); at += block_bytes) {
    std::vector<uint8_t> block(input.begin() + long(at), input.begin() + long(at + block_bytes));
    std::vector<uint8_t> out(kOutputBytes, kUnwrittenByte);
    EXPECT_TRUE(AudioResamplerAction10ms(resampler, block.data(), 0, out.data()));
    const Signal s = qc_test::from_s16_bytes(out.data(), out.size());
    EXPECT_EQ(std::count(s.begin(), s.end(), 0x7F7F / 32768.0), 0) << "block at byte " << at;
    output.insert(output.end(), s.begin(), s.end());
  }
  return output;
}

struct ToneCase {
  int rate, channels, bits;
};

class AudioResamplerTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(AudioResamplerTone, KeepsAOneKilohertzToneAndItsLevel) {
  const ToneCase& c = GetParam();
  QcAudioResampler* resampler = AudioResamplerOpen(c.rate, c.channels, c.bits);
  ASSERT_NE(resampler, nullptr);
  const int block_samples = c.rate / 100;
  const size_t block_bytes = size_t(block_samples) * size_t(c.channels) * size_t(c.bits / 8);
  const Signal tone = qc_test::sine(c.rate, 1000.0, 0.5, size_t(block_samples) * 50);
  const Signal output = resample_all(resampler, input_bytes(tone, c.channels, c.bits), block_bytes);
  AudioResamplerClose(resampler);

  ASSERT_EQ(output.size(), size_t(kOutputSamples) * 50);
  // From the second block on: the stream runs on across block boundaries
  // without a jump in phase or a fabricated sample.
  const size_t start = kOutputSamples;
  EXPECT_NEAR(qc_test::tone_frequency(output, 16000, start), 1000.0, 0.5);
  const auto fit = qc_test::fit_tone(output, 16000, 1000.0, start, output.size() - start);
  EXPECT_NEAR(qc_test::to_db(fit.amplitude / 0.5), 0.0, 0.1);
  EXPECT_GT(fit.snr_db, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioResamplerTone,
                         ::testing::Values(ToneCase{44100, 1, 16}, ToneCase{44100, 2, 16},
                                           ToneCase{44100, 1, 32}, ToneCase{44100, 2, 32},
                                           ToneCase{48000, 1, 16}, ToneCase{48000, 2, 16},
                                           ToneCase{48000, 1, 32}, ToneCase{48000, 2, 32}));

// Every common input rate, the stream judged whole as the referee's is: a
// 1 kHz tone keeps its frequency (lowered by rate / 100 * 100 / rate where
// the rate is not a multiple of 100: a block counts as exactly 10 ms), and
// what is not that tone (SINAD) stays as far below it as below the referee's,
// with no click anywhere. Short blocks with stale samples at 11025 and 22050
// Hz gave 18 dB and 1-sample clicks of half the amplitude.
TEST(AudioResamplerRates, EveryBlockIsFreshAndTheToneRunsOnAsInTheReferee) {
  constexpr int kSeconds = 5;
  constexpr double kTone = 1000.0, kAmplitude = 0.5;
  std::printf("input Hz | ours: tone Hz, SINAD dB, peak error | referee: tone Hz, SINAD dB\n");
  for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    QcAudioResampler* resampler = AudioResamplerOpen(rate, 1, 16);
    ASSERT_NE(resampler, nullptr);
    const int block_samples = rate / 100;
    const Signal tone =
        qc_test::sine(rate, kTone, kAmplitude, size_t(block_samples) * 100 * kSeconds);
    const auto input = qc_test::to_s16_bytes(tone);
    const Signal ours = resample_all(resampler, input, size_t(block_samples) * 2);
    AudioResamplerClose(resampler);
    ASSERT_EQ(ours.size(), size_t(kOutputSamples) * 100 * kSeconds);
    const auto referee_bytes = qc_test::referee_resample(input, rate, 1, kOutputRate);
    ASSERT_FALSE(referee_bytes.empty());
    const Signal referee = qc_test::from_s16_bytes(referee_bytes.data(), referee_bytes.size());

    // Past the first block: the filter's delay of silence and its onset.
    const size_t start = kOutputSamples;
    const double expected = kTone * (block_samples * 100.0) / rate;
    const double our_frequency = qc_test::tone_frequency(ours, kOutputRate, start);
    const auto our_fit =
        qc_test::fit_tone(ours, kOutputRate, expected, start, ours.size() - 2 * start);
    const double referee_frequency = qc_test::tone_frequency(referee, kOutputRate, start);
    const auto referee_fit =
        qc_test::fit_tone(referee, kOutputRate, kTone, start, referee.size() - 2 * start);
    std::printf("%8d | %13.3f %9.1f %10.5f | %17.3f %9.1f\n", rate, our_frequency, our_fit.snr_db,
                our_fit.peak_residual, referee_frequency, referee_fit.snr_db);

    EXPECT_NEAR(referee_frequency, kTone, 0.01);
    EXPECT_NEAR(our_frequency, expected, 0.01);
    EXPECT_NEAR(qc_test::to_db(our_fit.amplitude / kAmplitude), 0.0, 0.05);
    EXPECT_GT(our_fit.snr_db, referee_fit.snr_db - 3.0);
    EXPECT_GT(our_fit.snr_db, 70.0);
    EXPECT_LT(our_fit.peak_residual, 0.002);  // about 66 LSB: no click
  }
}

// Where the filter's delay spans whole blocks (a few kHz and below), those
// blocks are silence, then the signal: never a stale byte.
TEST(AudioResampler, LowRatesStartWithSilenceThenTheSignal) {
  for (int rate : {100, 1000, 1550, 4000}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    QcAudioResampler* resampler = AudioResamplerOpen(rate, 1, 16);
    ASSERT_NE(resampler, nullptr);
    const size_t block_samples = size_t(rate / 100);
    const Signal level(block_samples * 60, 0.25);
    const Signal output = resample_all(resampler, qc_test::to_s16_bytes(level), block_samples * 2);
    AudioResamplerClose(resampler);
    ASSERT_EQ(output.size(), size_t(kOutputSamples) * 60);
    EXPECT_EQ(output.front(), 0.0);
    EXPECT_NEAR(qc_test::rms(output, output.size() - kOutputSamples), 0.25, 0.001);
  }
}

TEST(AudioResampler, PassesSixteenKilohertzMonoThroughUnchanged) {
  QcAudioResampler* resampler = AudioResamplerOpen(16000, 1, 16);
  ASSERT_NE(resampler, nullptr);
  const auto input = qc_test::to_s16_bytes(
      qc_test::speech_like_bursts(16000, kOutputSamples * 20, 0.4, 120, 40, 7));
  for (size_t at = 0; at < input.size(); at += kOutputBytes) {
    std::vector<uint8_t> block(input.begin() + long(at), input.begin() + long(at + kOutputBytes));
    std::vector<uint8_t> out(kOutputBytes, 0);
    ASSERT_TRUE(AudioResamplerAction10ms(resampler, block.data(), 0, out.data()));
    EXPECT_EQ(out, block) << "block at byte " << at;
  }
  AudioResamplerClose(resampler);
}

// 48 kHz stereo float: each call reads exactly 480 * 2 * 4 = 3840 bytes from
// the offset on (the buffer ends there), the same as a block at offset 0.
TEST(AudioResampler, TheOffsetMovesTheBlockStart) {
  constexpr size_t kBlockBytes = 3840;
  constexpr int kOffset = 6;
  QcAudioResampler* at_zero = AudioResamplerOpen(48000, 2, 32);
  QcAudioResampler* at_offset = AudioResamplerOpen(48000, 2, 32);
  ASSERT_NE(at_zero, nullptr);
  ASSERT_NE(at_offset, nullptr);
  const auto input = input_bytes(qc_test::chirp(48000, 300.0, 6000.0, 0.5, 480 * 10), 2, 32);
  for (size_t at = 0; at < input.size(); at += kBlockBytes) {
    std::vector<uint8_t> block(input.begin() + long(at), input.begin() + long(at + kBlockBytes));
    std::vector<uint8_t> shifted(kOffset + kBlockBytes, 0xEE);  // junk before the block
    std::memcpy(shifted.data() + kOffset, block.data(), kBlockBytes);
    std::vector<uint8_t> out_zero(kOutputBytes, 0), out_offset(kOutputBytes, 0);
    ASSERT_TRUE(AudioResamplerAction10ms(at_zero, block.data(), 0, out_zero.data()));
    ASSERT_TRUE(AudioResamplerAction10ms(at_offset, shifted.data(), kOffset, out_offset.data()));
    EXPECT_EQ(out_zero, out_offset) << "block at byte " << at;
  }
  AudioResamplerClose(at_zero);
  AudioResamplerClose(at_offset);
}

TEST(AudioResampler, RefusesOtherSampleWidthsWithOneLineOnStandardError) {
  for (int bits : {24, 8, 0, 64}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioResamplerOpen(48000, 2, bits), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The value of input_bitNumber not supported \n")
        << bits;
  }
}

TEST(AudioResampler, RefusesRatesAndChannelCountsItCannotConvert) {
  using Case = std::pair<int, int>;  // rate, channels
  // Below 100 Hz a block has no sample; above 768000 Hz no device delivers.
  for (const auto& [rate, channels] :
       {Case{0, 1}, Case{-44100, 1}, Case{99, 1}, Case{768001, 1}, Case{INT_MAX, 2}, Case{48000, 0},
        Case{48000, -2}, Case{48000, 100}}) {
    QcAudioResampler* resampler = AudioResamplerOpen(rate, channels, 16);
    EXPECT_EQ(resampler, nullptr) << rate << " Hz, " << channels << " channels";
    AudioResamplerClose(resampler);
  }
  for (int rate : {100, 768000}) {
    QcAudioResampler* resampler = AudioResamplerOpen(rate, 2, 16);
    EXPECT_NE(resampler, nullptr) << rate << " Hz";
    AudioResamplerClose(resampler);
  }
}

TEST(AudioResampler, NullHandleAndBadArgumentsReturnFalseSilently) {
  std::vector<uint8_t> input(960 * 2, 0), out(kOutputBytes, 0x5A);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(AudioResamplerAction10ms(nullptr, input.data(), 0, out.data()));
  AudioResamplerClose(nullptr);
  QcAudioResampler* resampler = AudioResamplerOpen(48000, 2, 16);
  ASSERT_NE(resampler, nullptr);
  EXPECT_FALSE(AudioResamplerAction10ms(resampler, nullptr, 0, out.data()));
  EXPECT_FALSE(AudioResamplerAction10ms(resampler, input.data(), 0, nullptr));
  EXPECT_FALSE(AudioResamplerAction10ms(resampler, input.data() + 8, -8, out.data()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0x5A; }));
  // Still usable after refused calls.
  EXPECT_TRUE(AudioResamplerAction10ms(resampler, input.data(), 0, out.data()));
  AudioResamplerClose(resampler);
}

}  // namespace
