/*
 * Talks to the X server through xcb to make windows and move pictures in and out of them. Opening
 * a display fills the connection, screen list and graphics context that the other functions share,
 * so it has to succeed first. Pictures travel either through the socket in bands or through a
 * shared memory segment that the server reads directly. Requests are queued asynchronously, and
 * sync() is the common way to wait until the server has handled them.
 */
#include "x_display.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// A SharedPicture detaches through this connection, so it must be destroyed before its display.
XDisplay::~XDisplay() {
  if (connection) xcb_disconnect(connection);
}

bool x_display_answers(const char* name) {
  xcb_connection_t* c = xcb_connect(name, nullptr);
  const bool ok = xcb_connection_has_error(c) == 0;
  // xcb_connect returns an object even when it fails, and that object has to be released too.
  xcb_disconnect(c);
  return ok;
}

bool open_x_display(XDisplay& x, const std::string& name, std::string& error) {
  // Stored before the check, so that the destructor also releases a failed connection.
  x.connection = xcb_connect(name.c_str(), nullptr);
  if (xcb_connection_has_error(x.connection)) {
    error = "cannot connect to the X display " + name;
    return false;
  }
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(x.connection)); it.rem;
       xcb_screen_next(&it)) {
    x.screens.push_back(it.data);
  }
  x.gc = xcb_generate_id(x.connection);
  // X ties a graphics context to the root and depth of the drawable it is created with, here the
  // first screen's root.
  xcb_create_gc(x.connection, x.gc, x.screens[0]->root, 0, nullptr);
  return true;
}

bool screen_is_bgrx(const XDisplay& x, int screen) {
  const uint8_t depth = x.screens[static_cast<size_t>(screen)]->root_depth;
  // Depth alone does not settle the layout: a server may pack depth 24 into 24 bits per pixel, so
  // the pixmap format is looked up as well.
  if (depth != 24) return false;
  const xcb_setup_t* setup = xcb_get_setup(x.connection);
  const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
  for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
    if (formats[i].depth == depth) return formats[i].bits_per_pixel == 32;
  }
  return false;
}

void sync(XDisplay& x) {
  // The server handles a connection's requests in order, so a reply to this cheap query means that
  // all earlier ones are done. The reply itself is unused, and free accepts the null of a lost
  // connection.
  std::free(xcb_get_input_focus_reply(x.connection, xcb_get_input_focus(x.connection), nullptr));
}

uint32_t create_window(XDisplay& x, int screen, int left, int top, int width, int height,
                       const char* title) {
  const xcb_screen_t* s = x.screens[static_cast<size_t>(screen)];
  const uint32_t window = xcb_generate_id(x.connection);
  const uint32_t values[] = {s->black_pixel};
  xcb_create_window(x.connection, s->root_depth, window, s->root, static_cast<int16_t>(left),
                    static_cast<int16_t>(top), static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                    XCB_CW_BACK_PIXEL, values);
  xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, static_cast<uint32_t>(std::strlen(title)), title);
  xcb_map_window(x.connection, window);
  // After this the server has processed the creation, so another connection can use the id.
  sync(x);
  return window;
}

void destroy_window(XDisplay& x, uint32_t window) {
  xcb_destroy_window(x.connection, window);
  sync(x);
}

void put_picture(XDisplay& x, uint32_t drawable, const uint8_t* bgrx, int width, int height) {
  // Requests are limited in length: send the picture in bands of rows.
  const size_t max_bytes = size_t{xcb_get_maximum_request_length(x.connection)} * 4 - 64;
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  // The limit is counted in 4-byte units, and 64 bytes are held back for the request's own fields.
  // With a limit of 65535 units and a width of 1920, 262076 / 7680 gives bands of 34 rows; a
  // height of 1080 then takes 31 full bands and one of 26.
  const int band = static_cast<int>(std::max<size_t>(1, max_bytes / row_bytes));
  for (int row = 0; row < height; row += band) {
    const int rows = std::min(band, height - row);
    xcb_put_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x.gc,
                  static_cast<uint16_t>(width), static_cast<uint16_t>(rows), 0,
                  static_cast<int16_t>(row), 0, 24, static_cast<uint32_t>(row_bytes * rows),
                  bgrx + row_bytes * static_cast<size_t>(row));
  }
  sync(x);
}

bool get_picture(XDisplay& x, uint32_t drawable, int width, int height, std::vector<uint8_t>& out) {
  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      x.connection,
      xcb_get_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0,
                    static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
      nullptr);
  if (!reply) return false;
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  // Checked before copying so that a shorter reply is not read past its end; `out` keeps its old
  // contents on failure.
  const bool ok = static_cast<size_t>(xcb_get_image_data_length(reply)) >= bytes;
  if (ok) {
    const uint8_t* data = xcb_get_image_data(reply);
    out.assign(data, data + bytes);
  }
  std::free(reply);
  return ok;
}

SharedPicture::~SharedPicture() {
  if (segment) {
    // The server lets go of the segment before this process unmaps it.
    xcb_shm_detach(x->connection, segment);
    sync(*x);
  }
  if (pixels) shmdt(pixels);
}

bool make_shared_picture(XDisplay& x, int width, int height, SharedPicture& out) {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x.connection, &xcb_shm_id);
  // Sending a request of an absent extension would make xcb shut down the connection.
  if (!shm || !shm->present) return false;
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* memory = shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  // Filled in before the attach, so that the destructor unmaps the memory if the server refuses.
  // The stored pointer requires `x` to stay at its address while the picture lives.
  out.x = &x;
  out.pixels = static_cast<uint8_t*>(memory);
  out.width = width;
  out.height = height;
  out.segment = xcb_generate_id(x.connection);
  // The checked form waits for the server's answer, so the server has attached, or refused, before
  // the id is marked for removal below.
  xcb_generic_error_t* e = xcb_request_check(
      x.connection,
      xcb_shm_attach_checked(x.connection, out.segment, static_cast<uint32_t>(id), 0));
  // Marked for removal at once: it goes when both sides have detached,
  // however the demo ends.
  shmctl(id, IPC_RMID, nullptr);
  if (e) {
    std::free(e);
    // Zero tells the destructor that there is nothing to detach on the server; `pixels` stays set
    // and is still unmapped.
    out.segment = 0;
    return false;
  }
  return true;
}

void put_shared_picture(SharedPicture& picture, uint32_t drawable, bool wait) {
  XDisplay& x = *picture.x;
  const auto w = static_cast<uint16_t>(picture.width);
  const auto h = static_cast<uint16_t>(picture.height);
  xcb_shm_put_image(x.connection, drawable, x.gc, w, h, 0, 0, w, h, 0, 0, 24,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, 0, picture.segment, 0);
  if (wait) {
    sync(x);
  } else {
    // Pushes the request out of xcb's buffer without waiting; the server may still be reading the
    // pixels afterwards.
    xcb_flush(x.connection);
  }
}
