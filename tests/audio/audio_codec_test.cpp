// AAC and Opus codec objects: the open rules, round trips of real signals
// through the real encoders and decoders, and the byte-count and null-pointer
// contracts of every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "quelmo_codecs.h"
#include "support/audio_measure.h"
#include "support/audio_referee.h"
#include "support/audio_signals.h"

namespace {

using qc_test::Signal;

constexpr int kAac = 0;
constexpr int kOpus = 1;

struct CodecPair {
  QcAudioCodec* encoder = nullptr;
  QcAudioCodec* decoder = nullptr;
  CodecPair(int opus, int rate, int channels, int frame_samples)
      : encoder(AudioCodec_OpenEncoder(opus, rate, channels, frame_samples)),
        decoder(AudioCodec_OpenDecoder(opus, rate, channels, frame_samples)) {}
  ~CodecPair() {
    AudioCodec_CloseCodec(encoder);
    AudioCodec_CloseCodec(decoder);
  }
};

int max_packet_bytes(int opus, int channels) {
  return opus ? QC_OPUS_MAX_PACKET_BYTES : QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL * channels;
}

// ---- Opening rules --------------------------------------------------------

struct OpenCase {
  int opus, rate, channels, frame_samples;
  bool encoder_opens, decoder_opens;
};

class AudioCodecOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(AudioCodecOpen, FollowsTheFrameAndChannelRules) {
  const OpenCase& c = GetParam();
  QcAudioCodec* encoder = AudioCodec_OpenEncoder(c.opus, c.rate, c.channels, c.frame_samples);
  QcAudioCodec* decoder = AudioCodec_OpenDecoder(c.opus, c.rate, c.channels, c.frame_samples);
  EXPECT_EQ(encoder != nullptr, c.encoder_opens);
  EXPECT_EQ(decoder != nullptr, c.decoder_opens);
  AudioCodec_CloseCodec(encoder);
  AudioCodec_CloseCodec(decoder);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AudioCodecOpen,
    ::testing::Values(
        // AAC: exactly 1024 frame samples.
        OpenCase{kAac, 48000, 1, 1024, true, true}, OpenCase{kAac, 48000, 1, 960, false, false},
        OpenCase{kAac, 48000, 1, 1023, false, false}, OpenCase{kAac, 48000, 1, 0, false, false},
        // AAC channel counts whose layout a raw frame names; 3 and 7 need a
        // program config element the decoder never receives.
        OpenCase{kAac, 44100, 2, 1024, true, true}, OpenCase{kAac, 48000, 6, 1024, true, true},
        OpenCase{kAac, 48000, 8, 1024, true, true}, OpenCase{kAac, 48000, 3, 1024, false, false},
        OpenCase{kAac, 48000, 7, 1024, false, false}, OpenCase{kAac, 48000, 0, 1024, false, false},
        OpenCase{kAac, 48000, -1, 1024, false, false}, OpenCase{kAac, 0, 1, 1024, false, false},
        OpenCase{kAac, -48000, 1, 1024, false, false},
        // Opus: a libopus frame duration, at most 960 samples to encode and
        // up to 120 ms to decode.
        OpenCase{kOpus, 48000, 1, 960, true, true}, OpenCase{kOpus, 48000, 2, 480, true, true},
        OpenCase{kOpus, 48000, 1, 240, true, true}, OpenCase{kOpus, 48000, 1, 120, true, true},
        OpenCase{kOpus, 48000, 1, 1024, false, false}, OpenCase{kOpus, 48000, 1, 1920, false, true},
        OpenCase{kOpus, 48000, 2, 2880, false, true}, OpenCase{kOpus, 48000, 1, 3840, false, true},
        OpenCase{kOpus, 48000, 1, 4800, false, true}, OpenCase{kOpus, 48000, 2, 5760, false, true},
        OpenCase{kOpus, 48000, 1, 6720, false, false},
        OpenCase{kOpus, 48000, 1, 2400, false, false},  // 50 ms: no Opus duration
        OpenCase{kOpus, 48000, 1, 961, false, false}, OpenCase{kOpus, 48000, 1, 500, false, false},
        OpenCase{kOpus, 48000, 1, 0, false, false}, OpenCase{kOpus, 48000, 1, -960, false, false},
        OpenCase{kOpus, 48000, 3, 960, false, false}, OpenCase{kOpus, 44100, 1, 441, false, false},
        // libopus encodes at 16 kHz, 40 and 60 ms frames included, but the
        // Opus decoder always runs at 48 kHz, so it refuses to open there.
        OpenCase{kOpus, 16000, 1, 320, true, false}, OpenCase{kOpus, 16000, 1, 960, true, false},
        OpenCase{kOpus, 16000, 1, 300, false, false}));

// ---- Round trips ------------------------------------------------------------

struct RoundTripCase {
  const char* name;
  int opus, rate, channels, frame_samples;
  size_t expected_delay;  // the encoder's priming, kept by the decoder
  double min_snr_db;
};

class AudioCodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Each channel gets a chirp (to find the delay: a sine alone aligns at any
// whole period) followed by a tone of its own frequency, so a swapped, mixed
// or half-converted channel fails. At their default bit rates both codecs keep
// a single mid-band tone about 32 dB (AAC) and 40 dB (Opus) above their coding
// noise on this machine; the thresholds leave about 7 dB of margin, while a
// wrong alignment, sample format or channel gives 0 dB or less.
TEST_P(AudioCodecRoundTrip, PreservesChirpAndToneOnEveryChannel) {
  const RoundTripCase& c = GetParam();
  CodecPair pair(c.opus, c.rate, c.channels, c.frame_samples);
  ASSERT_NE(pair.encoder, nullptr);
  ASSERT_NE(pair.decoder, nullptr);

  const size_t chirp_samples = size_t(c.rate) / 4;
  const size_t tone_samples = size_t(c.rate) / 2;
  std::vector<Signal> channels;
  for (int ch = 0; ch < c.channels; ++ch) {
    const double frequency = 440.0 + 330.0 * ch;
    channels.push_back(qc_test::concat(qc_test::chirp(c.rate, 200.0, 4000.0, 0.5, chirp_samples),
                                       qc_test::sine(c.rate, frequency, 0.5, tone_samples)));
  }
  const auto input = qc_test::to_s16_bytes(qc_test::interleave(channels));
  const int block = c.channels * c.frame_samples * 2;

  std::vector<uint8_t> packet(size_t(max_packet_bytes(c.opus, c.channels)));
  std::vector<uint8_t> pcm(static_cast<size_t>(block));
  Signal output;
  int packets = 0;
  for (size_t at = 0; at + size_t(block) <= input.size(); at += size_t(block)) {
    int32_t packet_length = -1;
    ASSERT_TRUE(
        AudioCodec_Encode(pair.encoder, input.data() + at, block, packet.data(), &packet_length));
    if (packet_length < 0) continue;
    ASSERT_GT(packet_length, 0);
    ASSERT_LE(packet_length, int32_t(packet.size()));
    ++packets;
    int32_t pcm_length = -1;
    ASSERT_TRUE(
        AudioCodec_Decode(pair.decoder, packet.data(), packet_length, pcm.data(), &pcm_length));
    ASSERT_EQ(pcm_length, block);  // every channel of a whole frame
    const Signal decoded = qc_test::from_s16_bytes(pcm.data(), size_t(pcm_length));
    output.insert(output.end(), decoded.begin(), decoded.end());
  }
  ASSERT_GE(packets, 8);

  for (int ch = 0; ch < c.channels; ++ch) {
    SCOPED_TRACE(testing::Message() << "channel " << ch);
    const Signal decoded = qc_test::channel_of(output, c.channels, ch);
    const size_t delay = qc_test::best_delay(channels[ch], decoded, 3000, chirp_samples);
    EXPECT_EQ(delay, c.expected_delay);
    const size_t tone_start = chirp_samples + size_t(c.rate) / 50;  // past the junction
    const size_t tone_count = tone_samples - size_t(c.rate) / 10 - delay;
    EXPECT_GT(qc_test::aligned_snr_db(channels[ch], decoded, delay, tone_start, tone_count),
              c.min_snr_db);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioCodecRoundTrip,
    ::testing::Values(RoundTripCase{"AacMono48k", kAac, 48000, 1, 1024, 1024, 25.0},
                      RoundTripCase{"AacStereo44k", kAac, 44100, 2, 1024, 1024, 25.0},
                      RoundTripCase{"AacMono16k", kAac, 16000, 1, 1024, 1024, 25.0},
                      RoundTripCase{"OpusMono20ms", kOpus, 48000, 1, 960, 312, 33.0},
                      RoundTripCase{"OpusStereo10ms", kOpus, 48000, 2, 480, 312, 33.0},
                      // Frames under 10 ms switch libopus to its low-delay mode.
                      RoundTripCase{"OpusMono2_5ms", kOpus, 48000, 1, 120, 120, 26.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Opus packets of every duration as FFmpeg's libopus encoder makes them
// (peers at low bit rates send 40 and 60 ms): a decoder opened for 120 ms
// decodes every one to its whole duration, and the decoded stream is the
// input; one opened for 20 ms decodes those of up to 20 ms and refuses the
// longer ones, writing nothing.
struct OpusDurationCase {
  double ms;
  int channels;
};

class AudioCodecOpusDurations : public ::testing::TestWithParam<OpusDurationCase> {};

TEST_P(AudioCodecOpusDurations, DecodesFfmpegPacketsOfEveryDuration) {
  const OpusDurationCase& c = GetParam();
  constexpr int kRate = 48000, kLongest = 5760, kTwentyMs = 960;
  const int duration_samples = int(c.ms * 48);
  const size_t chirp_samples = kRate / 4;
  std::vector<Signal> channels;
  for (int ch = 0; ch < c.channels; ++ch) {
    channels.push_back(qc_test::concat(qc_test::chirp(kRate, 200.0, 4000.0, 0.5, chirp_samples),
                                       qc_test::sine(kRate, 440.0 + 330.0 * ch, 0.5, kRate / 2)));
  }
  const auto packets = qc_test::referee_opus_packets(
      qc_test::to_s16_bytes(qc_test::interleave(channels)), c.channels, c.ms);
  ASSERT_GE(packets.size(), size_t(0.7 * 1000 / c.ms));

  QcAudioCodec* longest = AudioCodec_OpenDecoder(kOpus, kRate, c.channels, kLongest);
  QcAudioCodec* twenty = AudioCodec_OpenDecoder(kOpus, kRate, c.channels, kTwentyMs);
  ASSERT_NE(longest, nullptr);
  ASSERT_NE(twenty, nullptr);
  Signal output;
  for (const auto& packet : packets) {
    std::vector<uint8_t> pcm(size_t(kLongest * c.channels * 2));
    int32_t length = -1;
    ASSERT_TRUE(
        AudioCodec_Decode(longest, packet.data(), int32_t(packet.size()), pcm.data(), &length));
    ASSERT_EQ(length, duration_samples * c.channels * 2);
    const Signal decoded = qc_test::from_s16_bytes(pcm.data(), size_t(length));
    output.insert(output.end(), decoded.begin(), decoded.end());

    std::vector<uint8_t> short_pcm(size_t(kTwentyMs * c.channels * 2), 0xA5);
    int32_t short_length = -1;
    const bool fits = duration_samples <= kTwentyMs;
    EXPECT_EQ(AudioCodec_Decode(twenty, packet.data(), int32_t(packet.size()), short_pcm.data(),
                                &short_length),
              fits);
    if (fits) {
      EXPECT_EQ(short_length, length);
      EXPECT_TRUE(std::equal(short_pcm.begin(), short_pcm.begin() + length, pcm.begin()));
    } else {
      EXPECT_EQ(short_length, -1);
      EXPECT_TRUE(
          std::all_of(short_pcm.begin(), short_pcm.end(), [](uint8_t b) { return b == 0xA5; }));
    }
  }
  AudioCodec_CloseCodec(longest);
  AudioCodec_CloseCodec(twenty);

  // libopus's look-ahead: 312 samples, 120 in its low-delay mode under 10 ms.
  const size_t expected_delay = c.ms < 10 ? 120 : 312;
  for (int ch = 0; ch < c.channels; ++ch) {
    SCOPED_TRACE(testing::Message() << "channel " << ch);
    const Signal decoded = qc_test::channel_of(output, c.channels, ch);
    const size_t delay = qc_test::best_delay(channels[ch], decoded, 3000, chirp_samples);
    EXPECT_EQ(delay, expected_delay);
    const size_t tone_start = chirp_samples + kRate / 50;
    const size_t tone_count = kRate / 2 - kRate / 10 - delay;
    EXPECT_GT(qc_test::aligned_snr_db(channels[ch], decoded, delay, tone_start, tone_count), 25.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, AudioCodecOpusDurations,
                         ::testing::Values(OpusDurationCase{2.5, 1}, OpusDurationCase{5, 1},
                                           OpusDurationCase{10, 1}, OpusDurationCase{20, 1},
                                           OpusDurationCase{40, 1}, OpusDurationCase{60, 1},
                                           OpusDurationCase{80, 1}, OpusDurationCase{100, 1},
                                           OpusDurationCase{120, 1}, OpusDurationCase{60, 2}),
                         [](const auto& info) {
                           return std::to_string(int(info.param.ms * 10)) + "tenthsMs" +
                                  (info.param.channels == 2 ? "Stereo" : "Mono");
                         });

// Six channels carry one LFE channel (the fourth), which AAC keeps only below
// its low cut-off; the other five keep their tones.
TEST(AudioCodecMultichannel, AacSixChannelsKeepEveryFullRangeTone) {
  constexpr int kRate = 48000, kChannels = 6, kFrame = 1024;
  CodecPair pair(kAac, kRate, kChannels, kFrame);
  ASSERT_NE(pair.encoder, nullptr);
  ASSERT_NE(pair.decoder, nullptr);
  std::vector<Signal> channels;
  for (int ch = 0; ch < kChannels; ++ch) {
    channels.push_back(qc_test::sine(kRate, ch == 3 ? 60.0 : 500.0 + 400.0 * ch, 0.3, kRate / 2));
  }
  const auto input = qc_test::to_s16_bytes(qc_test::interleave(channels));
  const int block = kChannels * kFrame * 2;
  std::vector<uint8_t> packet(size_t(max_packet_bytes(kAac, kChannels))),
      pcm(static_cast<size_t>(block));
  Signal output;
  for (size_t at = 0; at + size_t(block) <= input.size(); at += size_t(block)) {
    int32_t packet_length = -1, pcm_length = -1;
    ASSERT_TRUE(
        AudioCodec_Encode(pair.encoder, input.data() + at, block, packet.data(), &packet_length));
    if (packet_length < 0) continue;
    ASSERT_TRUE(
        AudioCodec_Decode(pair.decoder, packet.data(), packet_length, pcm.data(), &pcm_length));
    ASSERT_EQ(pcm_length, block);
    const Signal decoded = qc_test::from_s16_bytes(pcm.data(), size_t(pcm_length));
    output.insert(output.end(), decoded.begin(), decoded.end());
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    SCOPED_TRACE(testing::Message() << "channel " << ch);
    const Signal decoded = qc_test::channel_of(output, kChannels, ch);
    const auto fit = qc_test::fit_tone(decoded, kRate, ch == 3 ? 60.0 : 500.0 + 400.0 * ch, 4096,
                                       decoded.size() - 8192);
    EXPECT_NEAR(fit.amplitude, 0.3, 0.03);
    EXPECT_GT(fit.snr_db, 20.0);
  }
}

// The hardest content for FFmpeg's AAC encoder: full-scale noise right after
// digital silence or a faint hiss, whose rate control then overshoots the
// format's 768 bytes per channel (by up to half at 8000 Hz), and full-scale
// square waves. Every rate and channel count the open takes encodes all of
// it: no packet is refused, none passes the documented bound.
Signal hardest_aac_content(int channel) {
  constexpr size_t kFrame = 1024;
  const uint32_t seed = 17 + uint32_t(channel);
  Signal signal;
  auto append = [&signal](const Signal& part) {
    signal.insert(signal.end(), part.begin(), part.end());
  };
  const Signal noise = qc_test::white_noise(kFrame * 8, 0.577, seed);  // uniform full scale
  Signal binary(kFrame);
  for (size_t i = 0; i < kFrame; ++i) binary[i] = noise[i] >= 0.0 ? 1.0 : -1.0;
  for (int round = 0; round < 4; ++round) {
    append(qc_test::silence(kFrame * 2));
    append(round % 2 ? binary : Signal(noise.begin(), noise.begin() + long(kFrame)));
  }
  for (int round = 0; round < 2; ++round) {
    append(qc_test::white_noise(kFrame * 8, 0.0006, seed + 100));
    append(Signal(noise.begin() + long(kFrame), noise.begin() + long(2 * kFrame)));
  }
  for (int round = 0; round < 4; ++round) {
    append(qc_test::silence(kFrame));
    Signal square(kFrame);
    for (size_t i = 0; i < kFrame; ++i)
      square[i] = (i / size_t(2 + channel + round)) % 2 ? 1.0 : -1.0;
    append(square);
  }
  return signal;
}

class AudioCodecAacBound : public ::testing::TestWithParam<int> {};

TEST_P(AudioCodecAacBound, TheHardestContentEncodesAtEveryChannelCount) {
  const int rate = GetParam();
  std::printf("largest AAC packet at %d Hz, bytes per channel:", rate);
  for (int channels : {1, 2, 4, 5, 6, 8}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    QcAudioCodec* encoder = AudioCodec_OpenEncoder(kAac, rate, channels, 1024);
    ASSERT_NE(encoder, nullptr);
    std::vector<Signal> content;
    for (int ch = 0; ch < channels; ++ch) content.push_back(hardest_aac_content(ch));
    const auto input = qc_test::to_s16_bytes(qc_test::interleave(content));
    const size_t block = size_t(channels) * 1024 * 2;
    std::vector<uint8_t> packet(size_t(max_packet_bytes(kAac, channels)));
    int32_t largest = 0;
    for (size_t at = 0; at + block <= input.size(); at += block) {
      int32_t length = -1;
      ASSERT_TRUE(
          AudioCodec_Encode(encoder, input.data() + at, int32_t(block), packet.data(), &length))
          << "block " << at / block;
      largest = std::max(largest, length);
    }
    AudioCodec_CloseCodec(encoder);
    EXPECT_LE(largest, max_packet_bytes(kAac, channels));
    std::printf(" %d ch %d", channels, largest / channels);
  }
  std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioCodecAacBound,
                         ::testing::Values(7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000,
                                           44100, 48000, 64000, 88200, 96000),
                         [](const auto& info) { return "Rate" + std::to_string(info.param); });

// ---- Call contracts ---------------------------------------------------------

constexpr uint8_t kUntouched = 0xA5;
constexpr int32_t kUntouchedLength = -7;

class AudioCodecCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    output_.assign(8192, kUntouched);
    length_ = kUntouchedLength;
  }
  bool output_untouched() const {
    return length_ == kUntouchedLength &&
           std::all_of(output_.begin(), output_.end(), [](uint8_t b) { return b == kUntouched; });
  }
  std::vector<uint8_t> output_;
  int32_t length_ = kUntouchedLength;
};

TEST_F(AudioCodecCalls, EncodeRefusesAnyByteCountButOneBlock) {
  for (int opus : {kAac, kOpus}) {
    const int frame = opus ? 960 : 1024;
    for (int channels : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "opus " << opus << " channels " << channels);
      QcAudioCodec* encoder = AudioCodec_OpenEncoder(opus, 48000, channels, frame);
      ASSERT_NE(encoder, nullptr);
      const int block = channels * frame * 2;
      std::vector<uint8_t> pcm(size_t(block) + 4, 0);
      for (int count : {block + 1, block - 2, block + 2, 0, -2, frame * 2 * (3 - channels)}) {
        if (count == block) continue;  // mono's 2 * frame * 2 is stereo's block
        EXPECT_FALSE(AudioCodec_Encode(encoder, pcm.data(), count, output_.data(), &length_))
            << count;
        EXPECT_TRUE(output_untouched()) << count;
      }
      AudioCodec_CloseCodec(encoder);
    }
  }
}

TEST_F(AudioCodecCalls, AacPrimingCallYieldsNothingAndLeavesTheLengthAlone) {
  QcAudioCodec* encoder = AudioCodec_OpenEncoder(kAac, 48000, 1, 1024);
  ASSERT_NE(encoder, nullptr);
  const auto pcm = qc_test::to_s16_bytes(qc_test::sine(48000, 1000.0, 0.5, 1024));
  // The first block only fills the encoder's look-ahead.
  EXPECT_TRUE(AudioCodec_Encode(encoder, pcm.data(), 2048, output_.data(), &length_));
  EXPECT_TRUE(output_untouched());
  // The second one brings out the first packet.
  EXPECT_TRUE(AudioCodec_Encode(encoder, pcm.data(), 2048, output_.data(), &length_));
  EXPECT_GT(length_, 0);
  EXPECT_LE(length_, QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL);
  AudioCodec_CloseCodec(encoder);
}

TEST_F(AudioCodecCalls, DecodeOfNothingReturnsTrueAndWritesNothing) {
  for (int opus : {kAac, kOpus}) {
    QcAudioCodec* decoder = AudioCodec_OpenDecoder(opus, 48000, 1, opus ? 960 : 1024);
    ASSERT_NE(decoder, nullptr);
    const uint8_t byte = 0;
    EXPECT_TRUE(AudioCodec_Decode(decoder, &byte, 0, output_.data(), &length_));
    EXPECT_TRUE(AudioCodec_Decode(decoder, &byte, -5, output_.data(), &length_));
    EXPECT_TRUE(AudioCodec_Decode(decoder, nullptr, 0, output_.data(), &length_));
    EXPECT_TRUE(AudioCodec_Decode(decoder, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(output_untouched());
    AudioCodec_CloseCodec(decoder);
  }
}

TEST_F(AudioCodecCalls, DecodeRefusesAPacketLargerThanItsInputBuffer) {
  // The input buffer holds channels * frame samples * 4 bytes: 480 for
  // 2.5 ms of mono Opus.
  QcAudioCodec* decoder = AudioCodec_OpenDecoder(kOpus, 48000, 1, 120);
  ASSERT_NE(decoder, nullptr);
  std::vector<uint8_t> packet(481, 0x11);
  EXPECT_FALSE(AudioCodec_Decode(decoder, packet.data(), 481, output_.data(), &length_));
  EXPECT_TRUE(output_untouched());
  AudioCodec_CloseCodec(decoder);
}

// Garbage never crashes a decoder; what it yields stays inside one block.
TEST_F(AudioCodecCalls, GarbagePacketsNeverOverrunTheBlock) {
  std::mt19937 random(1234);
  for (int opus : {kAac, kOpus}) {
    for (int channels : {1, 2}) {
      const int frame = opus ? 960 : 1024;
      QcAudioCodec* decoder = AudioCodec_OpenDecoder(opus, 48000, channels, frame);
      ASSERT_NE(decoder, nullptr);
      const int block = channels * frame * 2;
      for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> packet(1 + random() % 600);
        for (auto& b : packet) b = uint8_t(random());
        std::vector<uint8_t> pcm(static_cast<size_t>(block));  // exact size: ASan sees an overrun
        int32_t length = kUntouchedLength;
        AudioCodec_Decode(decoder, packet.data(), int32_t(packet.size()), pcm.data(), &length);
        if (length != kUntouchedLength) {
          EXPECT_GT(length, 0);
          EXPECT_LE(length, block);
          EXPECT_EQ(length % (2 * channels), 0);
        }
      }
      AudioCodec_CloseCodec(decoder);
    }
  }
}

TEST_F(AudioCodecCalls, NullHandlesPointersAndWrongDirectionsReturnFalse) {
  std::vector<uint8_t> pcm(4096, 0);
  EXPECT_FALSE(AudioCodec_Encode(nullptr, pcm.data(), 2048, output_.data(), &length_));
  EXPECT_FALSE(AudioCodec_Decode(nullptr, pcm.data(), 10, output_.data(), &length_));
  AudioCodec_CloseCodec(nullptr);

  QcAudioCodec* encoder = AudioCodec_OpenEncoder(kAac, 48000, 1, 1024);
  QcAudioCodec* decoder = AudioCodec_OpenDecoder(kAac, 48000, 1, 1024);
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  EXPECT_FALSE(AudioCodec_Encode(encoder, nullptr, 2048, output_.data(), &length_));
  EXPECT_FALSE(AudioCodec_Encode(encoder, pcm.data(), 2048, nullptr, &length_));
  EXPECT_FALSE(AudioCodec_Encode(encoder, pcm.data(), 2048, output_.data(), nullptr));
  EXPECT_FALSE(AudioCodec_Decode(decoder, nullptr, 10, output_.data(), &length_));
  EXPECT_FALSE(AudioCodec_Decode(decoder, pcm.data(), 10, nullptr, &length_));
  EXPECT_FALSE(AudioCodec_Decode(decoder, pcm.data(), 10, output_.data(), nullptr));
  // A handle does only its own direction.
  EXPECT_FALSE(AudioCodec_Encode(decoder, pcm.data(), 2048, output_.data(), &length_));
  EXPECT_FALSE(AudioCodec_Decode(encoder, pcm.data(), 10, output_.data(), &length_));
  EXPECT_TRUE(output_untouched());
  AudioCodec_CloseCodec(encoder);
  AudioCodec_CloseCodec(decoder);
}

}  // namespace
