// Byte-for-byte comparison of two pictures, reported as a picture: how many
// bytes differ and where the first one is, as x, y and channel with both
// values, rather than a mismatch of two buffers.
//   EXPECT_TRUE(qc_test::same_picture(want, got, w, h, w * 4, 4, "BGRA download"));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qc_test {

// Pictures of width x height pixels of bytes_per_pixel bytes, rows `stride`
// bytes apart in both. The bytes past a row's last pixel are not compared,
// nor the channels from `channels` on (0: every channel; 3 for four-byte
// pixels whose fourth byte is not the picture's).
::testing::AssertionResult same_picture(const uint8_t* want, const uint8_t* got, int width,
                                        int height, int stride, int bytes_per_pixel,
                                        std::string_view label, int channels = 0);

// Tightly packed I420 pictures (chroma planes (width + 1) / 2 by
// (height + 1) / 2), each plane compared as a picture of its own: the
// report names the plane (Y, U or V).
::testing::AssertionResult same_i420(const uint8_t* want, const uint8_t* got, int width, int height,
                                     std::string_view label);

}  // namespace qc_test
