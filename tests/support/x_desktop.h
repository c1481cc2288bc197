// Draws on the desktop of an X display for tests, through its own XCB
// connection: every call returns once the server has done it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/x11/xcb_library.h"

namespace qc::test {

class XDesktop {
 public:
  explicit XDesktop(const std::string& display);
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool ok() const { return connection_ != nullptr; }

  // Fills a rectangle of a screen's root window with 0xRRGGBB.
  void fill(int x, int y, int width, int height, uint32_t rgb, int screen = 0);
  // Shows a top-level window with background 0xRRGGBB; returns its id.
  uint32_t show_window(int x, int y, int width, int height, uint32_t rgb);
  void destroy_window(uint32_t window);
  // The id of a screen's root window.
  uint32_t root(int screen = 0) const;

 private:
  void sync();
  const xcb_screen_t* screen(int index) const;

  std::unique_ptr<x11::XcbLibrary> xcb_;
  xcb_connection_t* connection_ = nullptr;
  // Drawing calls the capture itself does not need.
  decltype(&::xcb_poly_fill_rectangle) poly_fill_rectangle_ = nullptr;
  decltype(&::xcb_create_window) create_window_ = nullptr;
  decltype(&::xcb_map_window) map_window_ = nullptr;
  decltype(&::xcb_destroy_window) destroy_window_ = nullptr;
};

}  // namespace qc::test
