/*
 * Drives one screen capture handle and checks the pixels it delivers. The constructor opens the
 * handle, which supplies the geometry that sizes the picture buffer. Captures then overwrite that
 * one buffer, so the pixel checks see whatever the latest capture left there.
 */
#include "support/screen_capturer.h"

#include <algorithm>

namespace qc::test {

ScreenCapturer::ScreenCapturer(int index) {
  cap = DxgiScreenCapOpen(index, 0, &geometry.width);
  if (cap) picture.assign(static_cast<size_t>(bytes()), 0x5A);
}

ScreenCapturer::~ScreenCapturer() {
  DxgiScreenCapClose(cap);
}

void ScreenCapturer::drain() {
  for (int still = 0, attempt = 0; still < 10 && attempt < 500; ++attempt) {
    still = capture() ? 0 : still + 1;
  }
}

bool ScreenCapturer::capture_all(uint32_t want, std::string* mismatch, int attempts,
                                 const std::function<bool()>& repaint) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // With repaint set, it runs before attempts 100, 200 and so on, failed captures counted too,
    // so 500 attempts call it at most four times.
    if (repaint && attempt > 0 && attempt % 100 == 0 && !repaint()) return false;
    if (!capture()) continue;
    *mismatch = first_pixel_not(want);
    if (mismatch->empty()) return true;
  }
  return false;
}

uint32_t ScreenCapturer::rgb(int x, int y) const {
  const uint8_t* p = &picture[(static_cast<size_t>(y) * geometry.stride_pixels + x) * 4];
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

std::string ScreenCapturer::first_pixel_not(uint32_t want) const {
  for (int y = 0; y < geometry.height; ++y) {
    for (int x = 0; x < geometry.width; ++x) {
      if (rgb(x, y) != want) return std::to_string(x) + "," + std::to_string(y);
    }
  }
  return {};
}

bool ScreenCapturer::untouched() const {
  return std::all_of(picture.begin(), picture.end(), [](uint8_t b) { return b == 0x5A; });
}

}  // namespace qc::test
