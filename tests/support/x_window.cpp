/*
 * Creates, moves and reads back windows on the first screen of an X server, over one XCB
 * connection held for the object's lifetime. The methods that change a window finish with sync(),
 * so a later read() or another client sees the result. They use the connection and screen
 * unchecked, so ok() must be true first.
 */
#include "support/x_window.h"

#include <cstdlib>
#include <cstring>

namespace qc::test {

XWindows::XWindows(const std::string& display) {
  xcb_ = x11::load_xcb_library();
  if (!xcb_) return;
  connection_ = xcb_->xcb_connect(display.c_str(), nullptr);
  if (xcb_->xcb_connection_has_error(connection_)) {
    xcb_->xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  // The screen record lies in the connection's own setup data: it is valid until xcb_disconnect
  // and is not freed separately.
  screen_ = xcb_->xcb_setup_roots_iterator(xcb_->xcb_get_setup(connection_)).data;
}

XWindows::~XWindows() {
  if (connection_) xcb_->xcb_disconnect(connection_);
}

uint32_t XWindows::create(int x, int y, int width, int height) {
  const uint32_t window = xcb_->xcb_generate_id(connection_);
  const uint32_t values[] = {screen_->black_pixel};
  xcb_->xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, int16_t(x),
                          int16_t(y), uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL,
                          values);
  xcb_->xcb_map_window(connection_, window);
  sync();
  return window;
}

void XWindows::destroy(uint32_t window) {
  xcb_->xcb_destroy_window(connection_, window);
  sync();
}

void XWindows::move(uint32_t window, int x, int y) {
  // The protocol carries 32-bit values here, x before y as in the mask; a negative position keeps
  // its bits, so -5 travels as 0xFFFFFFFB and the server reads it as signed.
  const uint32_t values[] = {uint32_t(x), uint32_t(y)};
  xcb_->xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                             values);
  sync();
}

void XWindows::remap(uint32_t window) {
  xcb_->xcb_unmap_window(connection_, window);
  xcb_->xcb_map_window(connection_, window);
  sync();
}

void XWindows::sync() {
  // Waiting for this reply also brings in the events sent before it, which the loop below then
  // discards so that they don't pile up.
  std::free(xcb_->xcb_get_input_focus_reply(connection_, xcb_->xcb_get_input_focus(connection_),
                                            nullptr));
  while (xcb_generic_event_t* event = xcb_->xcb_poll_for_event(connection_)) std::free(event);
}

std::vector<uint8_t> XWindows::read(uint32_t window, int x, int y, int width, int height) {
  std::vector<uint8_t> pixels;
  xcb_get_image_reply_t* reply = xcb_->xcb_get_image_reply(
      connection_,
      xcb_->xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y),
                          uint16_t(width), uint16_t(height), ~0u),
      nullptr);
  // A refused request, such as one for an unmapped window, gives a null reply and so an empty
  // vector.
  if (!reply) return pixels;
  const uint8_t* data = xcb_->xcb_get_image_data(reply);
  const int length = xcb_->xcb_get_image_data_length(reply);
  // The data points into the reply, so it is copied before the reply is freed.
  pixels.assign(data, data + length);
  std::free(reply);
  return pixels;
}

}  // namespace qc::test
