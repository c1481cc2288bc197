// SpeexDecode and SpeexDecode2. The first byte chooses narrowband or
// wideband (and the short form of opening), the rest is packets, decoded
// through both forms in turn. Promises checked: every call yields exactly
// frame size samples into a buffer of frame size samples, damaged packet or
// not, and reads nothing past the packet.
#include "quelmo_codecs.h"
#include "support/guarded_buffer.h"
#include "targets/fuzz_input.h"
#include "targets/fuzz_targets.h"
#include "targets/seed_signals.h"

namespace qc_fuzz {

using qc_test::GuardedBuffer;

namespace {

constexpr int kRate = 16000;
constexpr int kNarrowbandFrame = 160;
constexpr int kWidebandFrame = 320;

struct SpeexConfig {
  bool wideband;
  bool short_form;  // SpeexDecoderInitialize(16000): wideband
};

SpeexConfig config_of(uint8_t config) {
  const bool short_form = (config & 2) != 0;
  return {short_form || (config & 1) != 0, short_form};
}

std::vector<uint8_t> encoded_stream(bool wideband, int frames, int quality) {
  const int frame_size = wideband ? kWidebandFrame : kNarrowbandFrame;
  std::vector<uint8_t> input{static_cast<uint8_t>(wideband ? 1 : 0)};
  QcSpeexEncoder* encoder = SpeexEncoderInitialize2(kRate, frame_size, 200, quality, 0, 0, 0);
  if (!encoder) return input;
  std::vector<int16_t> pcm = chirp_pcm(kRate, 1, frame_size * frames);
  uint8_t packet[200];
  for (int f = 0; f < frames; ++f) {
    const int bytes = SpeexEncode(encoder, pcm.data() + f * frame_size, packet);
    if (bytes > 0) append_packet(input, packet, static_cast<size_t>(bytes));
  }
  SpeexEncoderDispose(encoder);
  return input;
}

}  // namespace

size_t speex_decode(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const SpeexConfig c = config_of(input.byte());
  const int frame_size = c.wideband ? kWidebandFrame : kNarrowbandFrame;
  QcSpeexDecoder* decoder =
      c.short_form ? SpeexDecoderInitialize(kRate) : SpeexDecoderInitialize2(kRate, frame_size);
  QC_FUZZ_CHECK(decoder != nullptr);

  GuardedBuffer pcm(static_cast<size_t>(frame_size) * 2);
  size_t outputs = 0;
  for (size_t call = 0; !input.empty(); ++call) {
    const FuzzInput::Packet p = input.packet();
    GuardedBuffer packet(p.data, p.size);
    auto* samples = reinterpret_cast<int16_t*>(pcm.data());
    const int32_t count = static_cast<int32_t>(p.size);
    const int32_t written = call % 2 == 0 ? SpeexDecode(decoder, count, packet.data(), samples)
                                          : SpeexDecode2(decoder, packet.data(), count, samples);
    QC_FUZZ_CHECK(packet.guard_intact() && pcm.guard_intact());
    QC_FUZZ_CHECK(written == frame_size);
    ++outputs;
  }
  SpeexDecoderDispose(decoder);
  return outputs;
}

std::vector<Seed> speex_decode_seeds() {
  std::vector<Seed> seeds = {
      {"narrowband-q8", encoded_stream(false, 6, 8)},
      {"narrowband-q2", encoded_stream(false, 4, 2)},
      {"wideband-q8", encoded_stream(true, 6, 8)},
      {"wideband-q10", encoded_stream(true, 4, 10)},
  };
  // Narrowband frames into a wideband decoder: still frame size samples each.
  Seed cross{"narrowband-into-wideband", seeds[0].bytes};
  cross.bytes[0] = 1;
  seeds.push_back(cross);
  return seeds;
}

}  // namespace qc_fuzz
