// The colour converters with fuzzed sizes and flags. The input is: which
// converter, width, height, flags, destination width and height (the
// scaler's), each one byte (bit 7 of a size byte makes it negative), then the
// source picture. For sizes the header defines, the source and destination are
// exactly the sizes it promises; for the others the converter must write
// nothing. Beyond the buffers, the header's own statements are checked: the
// alpha byte, the value ranges of RGB to I420, the I420 copy of YUY2, and
// flip and mirror against the unflipped picture.
#include <cstring>
#include <string>

#include "quelmo_codecs.h"
#include "support/guarded_buffer.h"
#include "targets/fuzz_input.h"
#include "targets/fuzz_targets.h"

namespace qc_fuzz {

using qc_test::GuardedBuffer;

namespace {

constexpr uint8_t kUntouched = 0x5A;
constexpr size_t kSmall = 16;  // the buffers handed with sizes that define no picture

struct Request {
  int width, height;
  uint8_t flags;
  int destination_width, destination_height;  // the scaler converter's
};

int size_of(uint8_t b) {
  const int magnitude = b & 0x7F;
  return (b & 0x80) ? -magnitude : magnitude;
}
uint8_t byte_of(int size) {
  return static_cast<uint8_t>(size < 0 ? 0x80 | -size : size);
}

bool even_positive(int width, int height) {
  return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
}
size_t pixels_of(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// The source picture: the input's remaining bytes, repeated as needed.
void fill_from(FuzzInput& input, GuardedBuffer& buffer) {
  const bool from_input = input.remaining() > 0;
  uint8_t* out = buffer.data();
  for (size_t i = 0; i < buffer.size(); ++i) {
    out[i] = from_input ? input.byte() : static_cast<uint8_t>(i * 7);
  }
}

// Sizes with no picture: small buffers, of which nothing may be written.
template <typename Call>
size_t expect_nothing_written(Call call) {
  GuardedBuffer src(kSmall), dst(kSmall, kUntouched), second(kSmall, kUntouched);
  call(src.data(), dst.data(), second.data());
  QC_FUZZ_CHECK(dst.all(kUntouched) && second.all(kUntouched));
  QC_FUZZ_CHECK(src.guard_intact() && dst.guard_intact() && second.guard_intact());
  return 0;
}

void check_alpha(GuardedBuffer& rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4) QC_FUZZ_CHECK(rgba.data()[i] == 255);
}

void check_video_range(GuardedBuffer& i420, size_t pixels) {
  const uint8_t* p = i420.data();
  for (size_t i = 0; i < pixels; ++i) QC_FUZZ_CHECK(p[i] >= 16 && p[i] <= 235);
  for (size_t i = pixels; i < pixels * 3 / 2; ++i) QC_FUZZ_CHECK(p[i] >= 16 && p[i] <= 239);
}

size_t yuv420p_to_rgba32(FuzzInput& input, const Request& r) {
  if (!even_positive(r.width, r.height)) {
    return expect_nothing_written([&](uint8_t* src, uint8_t* dst, uint8_t*) {
      YUV420PtoRGBA32(src, dst, r.width, r.height);
    });
  }
  const size_t pixels = pixels_of(r.width, r.height);
  GuardedBuffer src(pixels * 3 / 2);
  fill_from(input, src);
  GuardedBuffer dst(pixels * 4, kUntouched);
  YUV420PtoRGBA32(nullptr, dst.data(), r.width, r.height);
  QC_FUZZ_CHECK(dst.all(kUntouched));
  YUV420PtoRGBA32(src.data(), dst.data(), r.width, r.height);
  QC_FUZZ_CHECK(src.guard_intact() && dst.guard_intact());
  check_alpha(dst);
  return 1;
}

// Both YUY2 converters on one source: RGB24 and RGBA32 share their kernel,
// flip and mirror move rows and columns of the plain picture, and the I420
// output is the source's own bytes.
size_t yuy2(FuzzInput& input, const Request& r) {
  const bool swap = r.flags & 1, flip = r.flags & 2, mirror = r.flags & 4;
  const bool rgba_out = !(r.flags & 8), i420_out = !(r.flags & 16);
  if (!even_positive(r.width, r.height)) {
    expect_nothing_written([&](uint8_t* src, uint8_t* dst, uint8_t*) {
      ConvertYUY2toRGB24(r.width, r.height, src, dst, swap, flip);
    });
    return expect_nothing_written([&](uint8_t* src, uint8_t* dst, uint8_t* second) {
      ConvertYUY2toRGBA32(r.width, r.height, src, dst, second, swap, flip, mirror);
    });
  }
  const size_t w = static_cast<size_t>(r.width), h = static_cast<size_t>(r.height);
  const size_t pixels = w * h;
  GuardedBuffer src(pixels * 2);
  fill_from(input, src);
  GuardedBuffer rgb(pixels * 3, kUntouched), plain(pixels * 4, kUntouched);
  GuardedBuffer rgba(pixels * 4, kUntouched), i420(pixels * 3 / 2, kUntouched);

  ConvertYUY2toRGB24(r.width, r.height, src.data(), nullptr, swap, flip);
  ConvertYUY2toRGBA32(r.width, r.height, nullptr, rgba.data(), i420.data(), swap, flip, mirror);
  QC_FUZZ_CHECK(rgba.all(kUntouched) && i420.all(kUntouched));

  ConvertYUY2toRGB24(r.width, r.height, src.data(), rgb.data(), swap, flip);
  ConvertYUY2toRGBA32(r.width, r.height, src.data(), plain.data(), nullptr, swap, false, false);
  ConvertYUY2toRGBA32(r.width, r.height, src.data(), rgba_out ? rgba.data() : nullptr,
                      i420_out ? i420.data() : nullptr, swap, flip, mirror);
  QC_FUZZ_CHECK(src.guard_intact() && rgb.guard_intact() && plain.guard_intact());
  QC_FUZZ_CHECK(rgba.guard_intact() && i420.guard_intact());
  check_alpha(plain);

  for (size_t y = 0; y < h; ++y) {
    const size_t from_row = flip ? h - 1 - y : y;
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* unmoved = plain.data() + (from_row * w + x) * 4;
      QC_FUZZ_CHECK(std::memcmp(rgb.data() + (y * w + x) * 3, unmoved, 3) == 0);
      if (rgba_out) {
        const size_t from_column = mirror ? w - 1 - x : x;
        const uint8_t* moved = plain.data() + (from_row * w + from_column) * 4;
        QC_FUZZ_CHECK(std::memcmp(rgba.data() + (y * w + x) * 4, moved, 4) == 0);
      }
    }
  }
  if (!rgba_out) QC_FUZZ_CHECK(rgba.all(kUntouched));
  if (!i420_out) {
    QC_FUZZ_CHECK(i420.all(kUntouched));
    return 1;
  }
  const uint8_t* yuy2 = src.data();
  const uint8_t* y_plane = i420.data();
  const uint8_t* u_plane = y_plane + pixels;
  const uint8_t* v_plane = u_plane + pixels / 4;
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      QC_FUZZ_CHECK(y_plane[y * w + x] == yuy2[(y * w + x) * 2]);
      if (y % 2 == 0 && x % 2 == 0) {
        const uint8_t* pair = yuy2 + (y * w + x) * 2;
        QC_FUZZ_CHECK(u_plane[(y / 2) * (w / 2) + x / 2] == pair[1]);
        QC_FUZZ_CHECK(v_plane[(y / 2) * (w / 2) + x / 2] == pair[3]);
      }
    }
  }
  return 1;
}

// RGB24toYUV420P and RGBA32toYUV420P: one kernel, so the same pixels give
// the same I420 whatever the alpha byte holds.
size_t rgb_to_yuv420p(FuzzInput& input, const Request& r) {
  if (!even_positive(r.width, r.height)) {
    expect_nothing_written(
        [&](uint8_t* src, uint8_t* dst, uint8_t*) { RGB24toYUV420P(r.width, r.height, src, dst); });
    return expect_nothing_written([&](uint8_t* src, uint8_t* dst, uint8_t*) {
      RGBA32toYUV420P(r.width, r.height, src, dst);
    });
  }
  const size_t pixels = pixels_of(r.width, r.height);
  GuardedBuffer rgb(pixels * 3);
  fill_from(input, rgb);
  GuardedBuffer rgba(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    std::memcpy(rgba.data() + i * 4, rgb.data() + i * 3, 3);
    rgba.data()[i * 4 + 3] = static_cast<uint8_t>(i * 13 + r.flags);
  }
  GuardedBuffer from_rgb(pixels * 3 / 2, kUntouched), from_rgba(pixels * 3 / 2, kUntouched);
  RGB24toYUV420P(r.width, r.height, nullptr, from_rgb.data());
  RGBA32toYUV420P(r.width, r.height, rgba.data(), nullptr);
  QC_FUZZ_CHECK(from_rgb.all(kUntouched));
  RGB24toYUV420P(r.width, r.height, rgb.data(), from_rgb.data());
  RGBA32toYUV420P(r.width, r.height, rgba.data(), from_rgba.data());
  QC_FUZZ_CHECK(rgb.guard_intact() && rgba.guard_intact());
  QC_FUZZ_CHECK(from_rgb.guard_intact() && from_rgba.guard_intact());
  QC_FUZZ_CHECK(std::memcmp(from_rgb.data(), from_rgba.data(), from_rgb.size()) == 0);
  check_video_range(from_rgb, pixels);
  return 1;
}

// The scaler converter: it opens exactly for positive even sizes (unless the
// scaler refuses them) and touches nothing outside the two pictures.
size_t bgra_scaler(FuzzInput& input, const Request& r) {
  QcRgba32ToI420Converter* converter =
      RGBA32toI420ConverterOpen(r.width, r.height, r.destination_width, r.destination_height);
  if (!even_positive(r.width, r.height) ||
      !even_positive(r.destination_width, r.destination_height)) {
    QC_FUZZ_CHECK(converter == nullptr);
    return 0;
  }
  if (!converter) return 0;
  GuardedBuffer src(pixels_of(r.width, r.height) * 4);
  fill_from(input, src);
  GuardedBuffer dst(pixels_of(r.destination_width, r.destination_height) * 3 / 2, kUntouched);
  RGBA32toI420ConverterAction(converter, nullptr, dst.data());
  RGBA32toI420ConverterAction(nullptr, src.data(), dst.data());
  QC_FUZZ_CHECK(dst.all(kUntouched));
  RGBA32toI420ConverterAction(converter, src.data(), dst.data());
  RGBA32toI420ConverterAction(converter, src.data(), nullptr);
  QC_FUZZ_CHECK(src.guard_intact() && dst.guard_intact());
  RGBA32toI420ConverterClose(converter);
  return 1;
}

using Converter = size_t (*)(FuzzInput& input, const Request& request);
constexpr Converter kConverters[] = {yuv420p_to_rgba32, yuy2, rgb_to_yuv420p, bgra_scaler};
constexpr size_t kConverterCount = sizeof(kConverters) / sizeof(kConverters[0]);
const char* const kConverterNames[kConverterCount] = {"yuv420p-to-rgba32", "yuy2", "rgb-to-yuv420p",
                                                      "bgra-scaler"};

}  // namespace

size_t convert(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t which = input.byte();
  Request r;
  r.width = size_of(input.byte());
  r.height = size_of(input.byte());
  r.flags = input.byte();
  r.destination_width = size_of(input.byte());
  r.destination_height = size_of(input.byte());
  return kConverters[which % kConverterCount](input, r);
}

std::vector<Seed> convert_seeds() {
  std::vector<Seed> seeds;
  const struct {
    int width, height, destination_width, destination_height;
    uint8_t flags;
  } cases[] = {{2, 2, 2, 2, 0},     {16, 8, 8, 4, 7}, {64, 2, 32, 32, 1},
               {12, 10, 60, 40, 6}, {3, 5, 4, 4, 2},  {0, 4, 4, 4, 0},
               {-4, 4, 4, 4, 0},    {8, 8, 3, 4, 24}, {40, 30, 40, 30, 5}};
  for (size_t which = 0; which < kConverterCount; ++which) {
    for (const auto& c : cases) {
      const bool defined = even_positive(c.width, c.height) &&
                           (kConverters[which] != bgra_scaler ||
                            even_positive(c.destination_width, c.destination_height));
      Seed seed{std::string(kConverterNames[which]) + "-" + std::to_string(c.width) + "x" +
                    std::to_string(c.height) + "-" + std::to_string(c.destination_width) + "x" +
                    std::to_string(c.destination_height) + "-flags" + std::to_string(c.flags),
                {static_cast<uint8_t>(which), byte_of(c.width), byte_of(c.height), c.flags,
                 byte_of(c.destination_width), byte_of(c.destination_height)},
                defined};
      for (int i = 0; i < 96; ++i) seed.bytes.push_back(static_cast<uint8_t>(i * 37 + which));
      seeds.push_back(seed);
    }
  }
  return seeds;
}

}  // namespace qc_fuzz
