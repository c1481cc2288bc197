// DecodeMJpegToRGB and DecodeMJpegToRGBA32. The first byte chooses the
// layout and which outputs are given; the rest is JPEG images.
//
// The first picture fixes the size W x H of the outputs. The target learns
// it the way a caller knows its camera: the first image is decoded once with
// no outputs, and the outputs are then made at exactly W*H*3 (or *4) and
// W*H*3/2 bytes for every later call, that image's again included. Promises
// checked: a refused image (damaged, length <= 0, unlike the first) writes
// nothing; a colour picture has A = 255; nothing is written past the outputs.
#include <cstring>
#include <memory>

#include "quelmo_codecs.h"
#include "support/guarded_buffer.h"
#include "targets/fuzz_input.h"
#include "targets/fuzz_targets.h"
#include "targets/seed_streams.h"
#include "video_decode/mjpeg_decoder.h"

namespace qc_fuzz {

using qc_test::GuardedBuffer;

namespace {

// Outputs for a larger first picture would only cost the fuzzer memory; its
// images are then decoded without outputs.
constexpr size_t kMaxOutputPixels = 4096 * 4096;

struct MJpegConfig {
  bool rgba, colour, i420;
};

MJpegConfig config_of(uint8_t config) {
  const bool rgba = (config & 1) != 0;
  return {rgba, (config & 2) == 0, rgba && (config & 4) == 0};
}

bool decode(QcMJpegDecoder* decoder, bool rgba, GuardedBuffer& image, uint8_t* colour,
            uint8_t* i420) {
  const int32_t length = static_cast<int32_t>(image.size());
  return (rgba ? DecodeMJpegToRGBA32(decoder, image.data(), length, 1, colour, i420)
               : DecodeMJpegToRGB(decoder, image.data(), length, colour)) != 0;
}

// True when the buffer was written; it is then given its pattern again.
bool written_and_reset(GuardedBuffer* buffer) {
  if (!buffer || buffer->all(GuardedBuffer::kPattern)) return false;
  std::memset(buffer->data(), GuardedBuffer::kPattern, buffer->size());
  return true;
}

std::vector<uint8_t> as_input(uint8_t config, const std::vector<std::vector<uint8_t>>& images) {
  std::vector<uint8_t> input{config};
  for (const auto& image : images) append_packet(input, image.data(), image.size());
  return input;
}

}  // namespace

size_t mjpeg_decode(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const MJpegConfig c = config_of(input.byte());
  QcMJpegDecoder* decoder = OpenMJpegDecoder(64, 48, 0, 0);
  QC_FUZZ_CHECK(decoder != nullptr);
  const auto* record = reinterpret_cast<const qc::MjpegDecoder*>(decoder);

  std::unique_ptr<GuardedBuffer> colour, i420;
  bool sized = false;
  size_t outputs = 0;
  while (!input.empty()) {
    const FuzzInput::Packet p = input.packet();
    GuardedBuffer image(p.data, p.size);
    if (!sized) {
      const bool ok = decode(decoder, c.rgba, image, nullptr, nullptr);
      if (p.size == 0) QC_FUZZ_CHECK(!ok);
      if (record->first_picture.width == 0) continue;
      sized = true;
      const size_t pixels = static_cast<size_t>(record->first_picture.width) *
                            static_cast<size_t>(record->first_picture.height);
      if (pixels <= kMaxOutputPixels) {
        if (c.colour) colour = std::make_unique<GuardedBuffer>(pixels * (c.rgba ? 4 : 3));
        if (c.i420) i420 = std::make_unique<GuardedBuffer>(pixels * 3 / 2);
      }
    }
    const bool ok = decode(decoder, c.rgba, image, colour ? colour->data() : nullptr,
                           i420 ? i420->data() : nullptr);
    QC_FUZZ_CHECK(image.guard_intact());
    QC_FUZZ_CHECK(!colour || colour->guard_intact());
    QC_FUZZ_CHECK(!i420 || i420->guard_intact());
    if (p.size == 0) QC_FUZZ_CHECK(!ok);
    if (!ok) {
      QC_FUZZ_CHECK(!colour || colour->all(GuardedBuffer::kPattern));
      QC_FUZZ_CHECK(!i420 || i420->all(GuardedBuffer::kPattern));
      continue;
    }
    if (colour && c.rgba && !colour->all(GuardedBuffer::kPattern)) {
      for (size_t i = 3; i < colour->size(); i += 4) QC_FUZZ_CHECK(colour->data()[i] == 255);
    }
    const bool wrote_colour = written_and_reset(colour.get());
    const bool wrote_i420 = written_and_reset(i420.get());
    if (wrote_colour || wrote_i420) ++outputs;
  }
  CloseMJpegDecoder(decoder);
  return outputs;
}

std::vector<Seed> mjpeg_decode_seeds() {
  const auto i420 = [](int w, int h, int shade) {
    return jpeg_image(w, h, AV_PIX_FMT_YUVJ420P, shade);
  };
  const auto i422 = [](int w, int h, int shade) {
    return jpeg_image(w, h, AV_PIX_FMT_YUVJ422P, shade);
  };
  const auto i444 = [](int w, int h, int shade) {
    return jpeg_image(w, h, AV_PIX_FMT_YUVJ444P, shade);
  };
  return {
      {"420-bgra-and-i420", as_input(1, {i420(32, 24, 0), i420(32, 24, 40), i420(32, 24, 80)})},
      {"422-bgr", as_input(0, {i422(32, 24, 0), i422(32, 24, 50)})},
      {"422-bgra-and-i420", as_input(1, {i422(48, 16, 0), i422(48, 16, 30)})},
      {"444-bgra-and-i420", as_input(1, {i444(16, 16, 0), i444(16, 16, 60)})},
      // Odd sizes have no I420 form: with i420 given every call is refused.
      {"odd-size-colour-only", as_input(1 | 4, {i420(33, 25, 0), i420(33, 25, 20)})},
      // A second size and another chroma layout, both refused after the first.
      {"size-and-layout-change", as_input(1, {i420(32, 24, 0), i420(48, 32, 0), i422(32, 24, 0)})},
  };
}

}  // namespace qc_fuzz
