/*
 * Counts the differing bytes of two pictures, remembers where the first one is, and turns both
 * into a gtest result. The two public functions share one comparison and one message format; the
 * I420 function runs them on each plane in turn and joins the reports.
 */
#include "support/picture_compare.h"

#include <cstddef>
#include <string>

namespace qc_test {

namespace {

// The position and values describe the first difference only and mean nothing while count is 0.
struct Difference {
  int64_t count = 0;
  int x = 0, y = 0, channel = 0;
  int want = 0, got = 0;
};

Difference compare(const uint8_t* want, const uint8_t* got, int width, int height, int stride,
                   int bytes_per_pixel, int channels) {
  Difference d;
  for (int y = 0; y < height; ++y) {
    // Widening before the multiplication keeps y * stride from overflowing int on large pictures.
    const uint8_t* w = want + static_cast<ptrdiff_t>(y) * stride;
    const uint8_t* g = got + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const size_t k = static_cast<size_t>(x) * bytes_per_pixel + c;
        if (w[k] == g[k]) continue;
        // The first mismatch, in row order, sets the whole struct with count 1; later ones only
        // raise the count.
        if (d.count++ == 0) d = {1, x, y, c, w[k], g[k]};
      }
    }
  }
  return d;
}

std::string describe(std::string_view label, const Difference& d, int64_t compared) {
  return std::string(label) + ": " + std::to_string(d.count) + " of " + std::to_string(compared) +
         " bytes differ; the first at x " + std::to_string(d.x) + ", y " + std::to_string(d.y) +
         ", channel " + std::to_string(d.channel) + ": want " + std::to_string(d.want) + ", got " +
         std::to_string(d.got);
}

}  // namespace

::testing::AssertionResult same_picture(const uint8_t* want, const uint8_t* got, int width,
                                        int height, int stride, int bytes_per_pixel,
                                        std::string_view label, int channels) {
  // A count beyond the pixel's own bytes also means every channel, so the comparison never runs
  // into the next pixel.
  if (channels <= 0 || channels > bytes_per_pixel) channels = bytes_per_pixel;
  // Checked before a byte is read: 10 pixels of 4 bytes need a stride of at least 40. A width or
  // height of 0 passes and compares as equal.
  if (width < 0 || height < 0 || stride < width * bytes_per_pixel) {
    return ::testing::AssertionFailure()
           << label << ": " << width << "x" << height << " pixels of " << bytes_per_pixel
           << " bytes do not fit rows of " << stride << " bytes";
  }
  const Difference d = compare(want, got, width, height, stride, bytes_per_pixel, channels);
  if (d.count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << describe(label, d, static_cast<int64_t>(width) * height * channels);
}

::testing::AssertionResult same_i420(const uint8_t* want, const uint8_t* got, int width, int height,
                                     std::string_view label) {
  // Odd sizes round up. For 5x3 the luma takes 15 bytes and each 3x2 chroma plane 6, so U starts
  // at 15 and V at 21.
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(cw) * ch;
  struct Plane {
    const char* name;
    size_t offset;
    int w, h;
  };
  const Plane planes[] = {
      {"Y", 0, width, height}, {"U", luma, cw, ch}, {"V", luma + chroma, cw, ch}};
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool failed = false;
  for (const Plane& p : planes) {
    // Each plane is compared as one-byte pixels with its own width as the stride, since there is
    // no padding.
    const Difference d = compare(want + p.offset, got + p.offset, p.w, p.h, p.w, 1, 1);
    if (d.count == 0) continue;
    // The first differing plane turns the result into a failure; later ones are appended after ";
    // ", so a single message covers every plane that differs.
    if (!failed) result = ::testing::AssertionFailure();
    result << (failed ? "; " : "")
           << describe(std::string(label) + " " + p.name, d, static_cast<int64_t>(p.w) * p.h);
    failed = true;
  }
  return result;
}

}  // namespace qc_test
