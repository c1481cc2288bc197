// Windows of a private X server for tests, and their read-back with
// GetImage, through the same run-time loaded XCB the library uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/xcb_library.h"

namespace qc::test {

class XWindows {
 public:
  explicit XWindows(const std::string& display);
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool ok() const { return connection_ != nullptr; }

  // A mapped window with a black background at (x, y) of the root window.
  uint32_t create(int x, int y, int width, int height);
  void destroy(uint32_t window);
  void move(uint32_t window, int x, int y);
  // Unmaps and maps again: the window's contents are lost (black) and an
  // Expose is due.
  void remap(uint32_t window);
  void sync();

  // The window's pixels in [x, x + width) x [y, y + height), B, G, R, X rows.
  std::vector<uint8_t> read(uint32_t window, int x, int y, int width, int height);

 private:
  std::unique_ptr<x11::XcbLibrary> xcb_;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace qc::test
