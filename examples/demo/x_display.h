#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

// The demo's own connection to the X display: it draws the test scene,
// makes the window the decoder draws into, and reads that window back.
// Pixels are 4 bytes B, G, R, X (depth 24, 32 bits per pixel).
struct XDisplay {
  xcb_connection_t* connection = nullptr;
  std::vector<xcb_screen_t*> screens;
  xcb_gcontext_t gc = 0;
  ~XDisplay();
};

// True when an X server answers on `name` (nullptr: the DISPLAY variable).
bool x_display_answers(const char* name);

bool open_x_display(XDisplay& x, const std::string& name, std::string& error);

// True when `screen` has depth 24 with 32-bit pixels, the layout used here.
bool screen_is_bgrx(const XDisplay& x, int screen);

// A mapped window of the screen's root depth with a black background.
uint32_t create_window(XDisplay& x, int screen, int left, int top, int width, int height,
                       const char* title);
void destroy_window(XDisplay& x, uint32_t window);

// Draws a tightly packed BGRX picture at (0, 0) of `drawable` and waits until
// the server has done it.
void put_picture(XDisplay& x, uint32_t drawable, const uint8_t* bgrx, int width, int height);

// A picture in memory shared with the X server (MIT-SHM): the server reads
// it in place instead of through the socket.
struct SharedPicture {
  XDisplay* x = nullptr;
  uint8_t* pixels = nullptr;  // width * height * 4 bytes, B, G, R, X
  int width = 0;
  int height = 0;
  xcb_shm_seg_t segment = 0;
  ~SharedPicture();
};

// False when the server or this system offers no shared memory.
bool make_shared_picture(XDisplay& x, int width, int height, SharedPicture& out);

// Draws the whole picture at (0, 0) of `drawable`. With `wait`, returns once
// the server has done it, so that the memory can be drawn into again;
// without, once the request is sent (a later sync waits for it).
void put_shared_picture(SharedPicture& picture, uint32_t drawable, bool wait);

// Reads `width` x `height` BGRX pixels of `drawable` from (0, 0).
bool get_picture(XDisplay& x, uint32_t drawable, int width, int height, std::vector<uint8_t>& out);

void sync(XDisplay& x);
