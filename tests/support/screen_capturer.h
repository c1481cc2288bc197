// A capturer opened through the exports and the picture it fills, for the
// capture tests on real desktops.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quelmo_codecs.h"

namespace qc::test {

struct ScreenCapturer {
  QcDxgiScreenCap* cap = nullptr;
  CaptureGeometry geometry{-1, -1, -1, -1};
  std::vector<uint8_t> picture;  // filled with 0x5A at opening

  explicit ScreenCapturer(int index = 0);
  ~ScreenCapturer();
  ScreenCapturer(const ScreenCapturer&) = delete;
  ScreenCapturer& operator=(const ScreenCapturer&) = delete;

  // A full picture: stride_pixels * 4 * height.
  int32_t bytes() const { return geometry.stride_pixels * 4 * geometry.height; }
  bool capture() { return DxgiScreenCapCapture(cap, picture.data(), bytes()); }
  // Captures until the desktop has been still for ten captures in a row
  // (or about ten seconds).
  void drain();
  // Captures until a picture all of 0xRRGGBB comes (a change reaches the
  // capturer through the display server's queue, or the compositor, the
  // portal and PipeWire, and may pass through other pictures first). False,
  // with the last mismatch in mismatch, if none comes within `attempts`.
  // With `repaint`, calls it after every 100 captures without the picture:
  // sway restarts its background client for each colour, and the portal now
  // and then sends only the grey frame shown in between, so the colour
  // itself never comes until the desktop changes again.
  bool capture_all(uint32_t rgb, std::string* mismatch, int attempts = 500,
                   const std::function<bool()>& repaint = {});
  // B, G, R of the pixel as 0xRRGGBB.
  uint32_t rgb(int x, int y) const;
  // The first pixel that is not 0xRRGGBB, as "x,y", or empty.
  std::string first_pixel_not(uint32_t rgb) const;
  bool untouched() const;  // the picture is all 0x5A
};

}  // namespace qc::test
