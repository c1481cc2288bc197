/*
 * Builds repeatable byte pictures: a gradient with a moving square, seeded noise and
 * checkerboards. The I420 and packed forms of the moving scene take their brightness from one
 * helper, so the same index shows the same scene in both. I420 planes lie back to back without
 * padding, and their sizes work out exactly for even dimensions.
 */
#include "support/video_pictures.h"

#include <cstddef>
#include <random>

namespace qc_test {

namespace {

// A diagonal gradient with a bright square moving 3 pixels a frame.
uint8_t luma_at(int x, int y, int width, int height, int index) {
  const int square = width / 6;
  // The square wraps before it would cross the right edge: at width 320 it is 53 wide, sx stays
  // below 267, and index 89 gives 267 % 267 = 0.
  const int sx = (index * 3) % (width - square);
  const int sy = height / 3;
  if (x >= sx && x < sx + square && y >= sy && y < sy + square) return 220;
  return static_cast<uint8_t>(32 + (x * 96) / width + (y * 64) / height);
}

}  // namespace

std::vector<uint8_t> make_i420_picture(int width, int height, int index) {
  const size_t luma = static_cast<size_t>(width) * height;
  std::vector<uint8_t> picture(luma * 3 / 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture[y * width + x] = luma_at(x, y, width, height, index);
  }
  uint8_t* u = picture.data() + luma;
  uint8_t* v = u + luma / 4;
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      u[y * (width / 2) + x] = static_cast<uint8_t>(90 + (x * 80) / (width / 2));
      v[y * (width / 2) + x] = static_cast<uint8_t>(170 - (y * 80) / (height / 2));
    }
  }
  return picture;
}

std::vector<uint8_t> make_bgr_picture(int width, int height, int index, int bytes_per_pixel) {
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * bytes_per_pixel);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * bytes_per_pixel];
      const uint8_t l = luma_at(x, y, width, height, index);
      // Luma peaks at 220, so blue and red reach at most 110 + 99 and cannot wrap.
      p[0] = static_cast<uint8_t>(l / 2 + (x * 100) / width);   // B
      p[1] = l;                                                 // G
      p[2] = static_cast<uint8_t>(l / 2 + (y * 100) / height);  // R
      if (bytes_per_pixel == 4) p[3] = 255;
    }
  }
  return picture;
}

std::vector<uint8_t> make_noise(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

std::vector<uint8_t> make_i420_checkerboard(int width, int height, int phase) {
  const size_t luma = static_cast<size_t>(width) * height;
  std::vector<uint8_t> picture(luma * 3 / 2);
  auto fill = [&](uint8_t* plane, int w, int h) {
    for (int y = 0; y < h; ++y) {
      // Raising the phase by one swaps 0 and 255 at each sample, so consecutive phases differ as
      // much as possible.
      for (int x = 0; x < w; ++x) plane[y * w + x] = ((x + y + phase) & 1) ? 255 : 0;
    }
  };
  fill(picture.data(), width, height);
  fill(picture.data() + luma, width / 2, height / 2);
  fill(picture.data() + luma + luma / 4, width / 2, height / 2);
  return picture;
}

}  // namespace qc_test
