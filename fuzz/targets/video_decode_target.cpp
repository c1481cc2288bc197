// VideoDecode and VideoDecodeToRGBA32 for H.264 and HEVC, one target per
// codec. The first byte chooses the output layout (one of them, or both in
// turn), the thread count and the opening size; the rest is packets.
//
// The picture buffer holds the largest picture the header allows
// (35651584 pixels), so that no picture a damaged stream claims is a broken
// promise; the guard after it catches a write past that bound. Below it, the
// bytes past the largest picture given out so far keep a known pattern, so a
// write past the end of a growing picture (a resolution change) is caught.
// Promises checked on every call: a refused packet leaves the length
// untouched or 0; a picture's length is its own width * height * 3 (or 4),
// with A = 255; nothing is written past it.
#include <algorithm>
#include <cstring>

#include "quelmo_codecs.h"
#include "support/guarded_buffer.h"
#include "targets/annex_b.h"
#include "targets/fuzz_input.h"
#include "targets/fuzz_targets.h"
#include "targets/seed_streams.h"
#include "video_decode/handle/video_decoder_handle.h"

namespace qc_fuzz {

using qc_test::GuardedBuffer;

namespace {

constexpr size_t kMaxPixels = 35651584;
constexpr size_t kWatched = 65536;  // bytes checked past the end of a picture
constexpr int32_t kUnset = -7;

GuardedBuffer& picture_buffer() {
  static GuardedBuffer buffer(kMaxPixels * 4);
  return buffer;
}

bool pattern_from(GuardedBuffer& buffer, size_t from) {
  const size_t end = std::min(buffer.size(), from + kWatched);
  for (size_t i = from; i < end; ++i) {
    if (buffer.data()[i] != GuardedBuffer::kPattern) return false;
  }
  return true;
}

struct VideoConfig {
  int layout;  // 0: B, G, R; 1: B, G, R, A; 2 and 3: both in turn
  int threads;
  int width, height;
};

VideoConfig config_of(uint8_t config) {
  const bool large = (config & 8) != 0;
  return {config & 3, (config & 4) ? 2 : 1, large ? 1920 : 64, large ? 1080 : 48};
}

size_t video_decode(int codec, const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const VideoConfig c = config_of(input.byte());
  QcVideoDecoder* decoder = VideoDecoderOpen(codec, c.threads, c.width, c.height, 0, 0);
  QC_FUZZ_CHECK(decoder != nullptr);
  const auto* record = reinterpret_cast<const qc::VideoDecoderHandle*>(decoder)->plain;

  GuardedBuffer& picture = picture_buffer();
  size_t high_water = 0;  // past it, every byte holds the pattern
  size_t outputs = 0;
  for (size_t call = 0; !input.empty(); ++call) {
    const FuzzInput::Packet p = input.packet();
    GuardedBuffer packet(p.data, p.size);
    const bool rgba = c.layout == 1 || (c.layout >= 2 && (call + size_t(c.layout)) % 2 == 1);
    const int bpp = rgba ? 4 : 3;
    int32_t length = kUnset;
    const int32_t count = static_cast<int32_t>(p.size);
    const bool ok =
        (rgba ? VideoDecodeToRGBA32(decoder, packet.data(), count, picture.data(), &length)
              : VideoDecode(decoder, packet.data(), count, picture.data(), &length)) != 0;
    QC_FUZZ_CHECK(packet.guard_intact() && picture.guard_intact());
    if (p.size == 0) QC_FUZZ_CHECK(!ok && length == kUnset);
    if (!ok || length <= 0) {
      QC_FUZZ_CHECK(ok ? length == 0 : (length == kUnset || length == 0));
      QC_FUZZ_CHECK(pattern_from(picture, high_water));
      continue;
    }
    const AVFrame& frame = *record->working_frame;
    const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    QC_FUZZ_CHECK(pixels > 0 && pixels <= kMaxPixels);
    QC_FUZZ_CHECK(static_cast<size_t>(length) == pixels * size_t(bpp));
    QC_FUZZ_CHECK(pattern_from(picture, std::max(high_water, size_t(length))));
    if (rgba) {
      const size_t step = pixels > 65536 ? 61 : 1;
      for (size_t i = 0; i < pixels; i += step) QC_FUZZ_CHECK(picture.data()[i * 4 + 3] == 255);
    }
    high_water = std::max(high_water, size_t(length));
    ++outputs;
  }
  VideoDecoderClose(decoder);
  // The next input starts from a buffer that holds the pattern throughout.
  std::memset(picture.data(), GuardedBuffer::kPattern, high_water);
  return outputs;
}

std::vector<uint8_t> as_input(uint8_t config, const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<uint8_t> input{config};
  for (const auto& p : packets) append_packet(input, p.data(), p.size());
  return input;
}

std::vector<Seed> video_decode_seeds(int codec) {
  const bool hevc = codec != 0;
  const auto small = encoded_packets(codec, 64, 48, 5, 3);
  const auto larger = encoded_packets(codec, 96, 64, 3, 3);
  auto resized = small;
  resized.insert(resized.end(), larger.begin(), larger.end());
  auto bare = small;
  if (!bare.empty()) bare[0] = without_parameter_sets(bare[0], hevc);
  const auto other = encoded_packets(hevc ? 0 : 1, 64, 48, 3, 3);
  // 4:4:4 pictures, then 4:2:0 ones of the same size.
  auto reformatted = encoded_packets(codec, 64, 48, 2, 2, true);
  reformatted.insert(reformatted.end(), small.begin(), small.begin() + 2);
  return {
      {"64x48-bgr", as_input(0, small)},
      {"64x48-bgra-two-threads", as_input(1 | 4, small)},
      {"resolution-change-both-layouts", as_input(2, resized)},
      // The first key frame without its parameter sets: nothing decodes until
      // the next key frame brings them.
      {"no-parameter-sets-at-start", as_input(3 | 8, bare)},
      {"pixel-format-change", as_input(3, reformatted)},
      {"another-codecs-stream", as_input(1, other), false},
  };
}

}  // namespace

size_t video_decode_h264(const uint8_t* data, size_t size) {
  return video_decode(0, data, size);
}
size_t video_decode_hevc(const uint8_t* data, size_t size) {
  return video_decode(1, data, size);
}
std::vector<Seed> video_decode_h264_seeds() {
  return video_decode_seeds(0);
}
std::vector<Seed> video_decode_hevc_seeds() {
  return video_decode_seeds(1);
}

}  // namespace qc_fuzz
