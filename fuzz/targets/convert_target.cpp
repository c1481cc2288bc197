// The colour converters with fuzzed sizes and flags. The first byte picks the
// converter, the next bytes the sizes (bit 7 makes a size negative) and
// flags; the rest fills the source picture. For sizes the header defines, the
// source and destination are exactly the sizes it promises; for the others the
// converter must write nothing.
#include <cstring>

#include "quelmo_codecs.h"
#include "targets/fuzz_input.h"
#include "targets/fuzz_targets.h"
#include "targets/guarded_buffer.h"

namespace qc_fuzz {
namespace {

constexpr uint8_t kUntouched = 0x5A;
constexpr size_t kSmall = 16;  // the buffers handed with sizes that define no picture

int size_of(uint8_t b) {
  const int magnitude = b & 0x7F;
  return (b & 0x80) ? -magnitude : magnitude;
}

bool even_positive(int width, int height) {
  return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}

// The source picture: the input's remaining bytes, repeated as needed.
void fill_from(FuzzInput& input, GuardedBuffer& buffer) {
  const size_t n = input.remaining();
  uint8_t* out = buffer.data();
  for (size_t i = 0; i < buffer.size(); ++i)
    out[i] = n > 0 ? input.byte() : static_cast<uint8_t>(i);
}

size_t yuv420p_to_rgba32(FuzzInput& input, int width, int height) {
  if (!even_positive(width, height)) {
    GuardedBuffer src(kSmall);
    GuardedBuffer dst(kSmall, kUntouched);
    YUV420PtoRGBA32(src.data(), dst.data(), width, height);
    QC_FUZZ_CHECK(dst.all(kUntouched) && dst.guard_intact() && src.guard_intact());
    return 0;
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  GuardedBuffer src(pixels * 3 / 2);
  fill_from(input, src);
  GuardedBuffer dst(pixels * 4, kUntouched);
  YUV420PtoRGBA32(nullptr, dst.data(), width, height);
  QC_FUZZ_CHECK(dst.all(kUntouched));
  YUV420PtoRGBA32(src.data(), dst.data(), width, height);
  QC_FUZZ_CHECK(src.guard_intact() && dst.guard_intact());
  for (size_t i = 0; i < pixels; ++i) QC_FUZZ_CHECK(dst.data()[i * 4 + 3] == 255);
  return 1;
}

using Converter = size_t (*)(FuzzInput& input, int width, int height);
constexpr Converter kConverters[] = {yuv420p_to_rgba32};
constexpr size_t kConverterCount = sizeof(kConverters) / sizeof(kConverters[0]);

}  // namespace

size_t convert(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t which = input.byte();
  const int width = size_of(input.byte());
  const int height = size_of(input.byte());
  return kConverters[which % kConverterCount](input, width, height);
}

std::vector<Seed> convert_seeds() {
  std::vector<Seed> seeds;
  const struct { int width, height; } sizes[] = {{2, 2}, {16, 8}, {64, 2}, {3, 5}, {0, 4}, {-4, 4}};
  for (const auto& s : sizes) {
    const auto byte_of = [](int v) { return static_cast<uint8_t>(v < 0 ? 0x80 | -v : v); };
    Seed seed{"yuv420p-to-rgba32-" + std::to_string(s.width) + "x" + std::to_string(s.height),
              {0, byte_of(s.width), byte_of(s.height)},
              even_positive(s.width, s.height)};
    for (int i = 0; i < 64; ++i) seed.bytes.push_back(static_cast<uint8_t>(i * 37));
    seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace qc_fuzz
