// Synthetic pictures for encoder and decoder tests: smooth moving content
// that codes well, and noise that codes as badly as anything can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qc_test {

// Picture `index` of a moving sequence, tightly packed I420.
std::vector<uint8_t> make_i420_picture(int width, int height, int index);

// The same sequence as packed B, G, R (, A = 255) bytes; bytes_per_pixel is
// 3 or 4.
std::vector<uint8_t> make_bgr_picture(int width, int height, int index, int bytes_per_pixel);

// Uniform random bytes.
std::vector<uint8_t> make_noise(size_t size, uint32_t seed);

// Alternating 0 and 255 in a pixel checkerboard on every plane of an I420
// picture: the largest residuals a lossless coder can meet.
std::vector<uint8_t> make_i420_checkerboard(int width, int height, int phase);

}  // namespace qc_test
