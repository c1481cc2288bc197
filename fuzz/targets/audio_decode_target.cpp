// AudioCodec_Decode for AAC and Opus. The first byte chooses the codec and
// its configuration, the rest is packets. Promises checked on every call: a
// packet over channels * frame samples * 4 bytes is refused untouched, a
// block written fits the caller's one-block buffer in whole sample frames,
// and neither the packet nor the block is touched past its end.
#include <cstring>

#include "quelmo_codecs.h"
#include "support/guarded_buffer.h"
#include "targets/fuzz_input.h"
#include "targets/fuzz_targets.h"
#include "targets/seed_signals.h"

namespace qc_fuzz {

using qc_test::GuardedBuffer;

namespace {

constexpr int kAacChannels[] = {1, 2, 4, 5, 6, 8};
constexpr int kAacRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
constexpr int kOpusFrames[] = {120, 240, 480, 960};
constexpr int32_t kUnset = -7;

struct AudioConfig {
  int opus, sample_rate, channels, frame_samples;
};

AudioConfig config_of(uint8_t config) {
  if (config & 1) return {1, 48000, 1 + ((config >> 1) & 1), kOpusFrames[(config >> 2) & 3]};
  return {0, kAacRates[(config >> 4) & 7], kAacChannels[((config >> 1) & 7) % 6], 1024};
}

uint8_t config_byte(const AudioConfig& c) {
  for (int b = 0; b < 256; ++b) {
    const AudioConfig d = config_of(static_cast<uint8_t>(b));
    if (d.opus == c.opus && d.sample_rate == c.sample_rate && d.channels == c.channels &&
        d.frame_samples == c.frame_samples) {
      return static_cast<uint8_t>(b);
    }
  }
  return 0;
}

// A real stream from the library's own encoder, in the input's framing.
std::vector<uint8_t> encoded_stream(const AudioConfig& c, int blocks) {
  std::vector<uint8_t> input{config_byte(c)};
  QcAudioCodec* encoder =
      AudioCodec_OpenEncoder(c.opus, c.sample_rate, c.channels, c.frame_samples);
  if (!encoder) return input;
  const std::vector<int16_t> pcm = chirp_pcm(c.sample_rate, c.channels, c.frame_samples * blocks);
  const int block_bytes = c.channels * c.frame_samples * 2;
  std::vector<uint8_t> packet(static_cast<size_t>(
      c.opus ? QC_OPUS_MAX_PACKET_BYTES : QC_AAC_MAX_PACKET_BYTES_PER_CHANNEL * c.channels));
  for (int b = 0; b < blocks; ++b) {
    int32_t length = 0;
    const auto* block = reinterpret_cast<const uint8_t*>(pcm.data()) + b * block_bytes;
    if (AudioCodec_Encode(encoder, block, block_bytes, packet.data(), &length) && length > 0) {
      append_packet(input, packet.data(), static_cast<size_t>(length));
    }
  }
  AudioCodec_CloseCodec(encoder);
  return input;
}

}  // namespace

size_t audio_decode(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const AudioConfig c = config_of(input.byte());
  QcAudioCodec* decoder =
      AudioCodec_OpenDecoder(c.opus, c.sample_rate, c.channels, c.frame_samples);
  QC_FUZZ_CHECK(decoder != nullptr);  // every configuration above is one the header allows

  const size_t block_bytes = static_cast<size_t>(c.channels * c.frame_samples * 2);
  const size_t packet_limit = block_bytes * 2;
  GuardedBuffer block(block_bytes);
  size_t outputs = 0;
  while (!input.empty()) {
    const FuzzInput::Packet p = input.packet();
    GuardedBuffer packet(p.data, p.size);
    int32_t length = kUnset;
    const bool ok = AudioCodec_Decode(decoder, packet.data(), static_cast<int32_t>(p.size),
                                      block.data(), &length) != 0;
    QC_FUZZ_CHECK(packet.guard_intact() && block.guard_intact());
    if (p.size > packet_limit) QC_FUZZ_CHECK(!ok && length == kUnset);
    if (p.size == 0) QC_FUZZ_CHECK(ok && length == kUnset);
    if (ok && length != kUnset) {
      QC_FUZZ_CHECK(length >= 0 && static_cast<size_t>(length) <= block_bytes);
      QC_FUZZ_CHECK(length % (2 * c.channels) == 0);
      ++outputs;
    }
  }
  AudioCodec_CloseCodec(decoder);
  return outputs;
}

std::vector<Seed> audio_decode_seeds() {
  std::vector<Seed> seeds = {
      {"aac-mono-48k", encoded_stream({0, 48000, 1, 1024}, 6)},
      {"aac-stereo-44k", encoded_stream({0, 44100, 2, 1024}, 5)},
      {"aac-5.1-48k", encoded_stream({0, 48000, 6, 1024}, 3)},
      {"opus-mono-20ms", encoded_stream({1, 48000, 1, 960}, 5)},
      {"opus-stereo-10ms", encoded_stream({1, 48000, 2, 480}, 6)},
      {"opus-mono-2.5ms", encoded_stream({1, 48000, 1, 120}, 8)},
  };
  // Another codec's stream: Opus packets handed to an AAC decoder.
  Seed cross{"opus-into-aac", seeds[3].bytes, false};
  cross.bytes[0] = config_byte({0, 48000, 1, 1024});
  seeds.push_back(cross);
  return seeds;
}

}  // namespace qc_fuzz
