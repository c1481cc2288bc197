#pragma once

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

// Reads `width` x `height` BGRX pixels of `drawable` from (0, 0).
bool get_picture(XDisplay& x, uint32_t drawable, int width, int height, std::vector<uint8_t>& out);

void sync(XDisplay& x);
