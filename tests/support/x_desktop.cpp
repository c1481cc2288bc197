/*
 * Draws on an X server through XCB functions found at run time: most come from the loaded library
 * table, and the constructor looks up four drawing calls in the same library. It keeps a
 * connection only when all of that worked, so callers check ok() before using any other method, as
 * none of them tests the pointer. Each drawing method queues its requests and ends in sync().
 */
#include "support/x_desktop.h"

#include <cstdlib>

namespace qc::test {

XDesktop::XDesktop(const std::string& display) {
  xcb_ = x11::load_xcb_library();
  if (!xcb_) return;
  platform::RuntimeLoader loader;
  loader.resolve(xcb_->core, "xcb_poly_fill_rectangle", poly_fill_rectangle_);
  loader.resolve(xcb_->core, "xcb_create_window", create_window_);
  loader.resolve(xcb_->core, "xcb_map_window", map_window_);
  loader.resolve(xcb_->core, "xcb_destroy_window", destroy_window_);
  if (!loader.ok()) return;
  xcb_connection_t* c = xcb_->xcb_connect(display.c_str(), nullptr);
  // On failure xcb_connect returns an error object, not null, and that object too must go to
  // xcb_disconnect.
  if (xcb_->xcb_connection_has_error(c)) {
    xcb_->xcb_disconnect(c);
    return;
  }
  connection_ = c;
}

XDesktop::~XDesktop() {
  if (connection_) xcb_->xcb_disconnect(connection_);
}

const xcb_screen_t* XDesktop::screen(int index) const {
  xcb_screen_iterator_t it = xcb_->xcb_setup_roots_iterator(xcb_->xcb_get_setup(connection_));
  for (int i = 0; i < index && it.rem; ++i) xcb_->xcb_screen_next(&it);
  return it.data;
}

uint32_t XDesktop::root(int screen_index) const {
  return screen(screen_index)->root;
}

void XDesktop::sync() {
  // The server takes one connection's requests in order, so the reply to this small query shows
  // that the earlier ones were processed.
  free(xcb_->xcb_get_input_focus_reply(connection_, xcb_->xcb_get_input_focus(connection_),
                                       nullptr));
}

void XDesktop::fill(int x, int y, int width, int height, uint32_t rgb, int screen_index) {
  const xcb_screen_t* s = screen(screen_index);
  const xcb_gcontext_t gc = xcb_->xcb_generate_id(connection_);
  // Values go in the order of their mask bits: the foreground, then graphics exposures off.
  const uint32_t values[] = {rgb, 0};
  xcb_->xcb_create_gc(connection_, gc, s->root, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                      values);
  const xcb_rectangle_t rect{static_cast<int16_t>(x), static_cast<int16_t>(y),
                             static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  poly_fill_rectangle_(connection_, s->root, gc, 1, &rect);
  xcb_->xcb_free_gc(connection_, gc);
  sync();
}

uint32_t XDesktop::show_window(int x, int y, int width, int height, uint32_t rgb) {
  const xcb_screen_t* s = screen(0);
  const xcb_window_t window = xcb_->xcb_generate_id(connection_);
  // Override-redirect 1 keeps a window manager from placing or framing the window.
  const uint32_t values[] = {rgb, 1};
  create_window_(connection_, XCB_COPY_FROM_PARENT, window, s->root, static_cast<int16_t>(x),
                 static_cast<int16_t>(y), static_cast<uint16_t>(width),
                 static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                 XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  map_window_(connection_, window);
  sync();
  return window;
}

void XDesktop::destroy_window(uint32_t window) {
  destroy_window_(connection_, window);
  sync();
}

}  // namespace qc::test
