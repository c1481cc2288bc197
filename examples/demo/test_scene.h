#pragma once

#include <cstdint>
#include <vector>

// A moving desktop for the capture to find when the demo runs its own X
// server: a wallpaper, a document window whose text scrolls, a landscape
// picture that pans, a bar chart that moves, a sprite that sweeps across
// and a taskbar clock. Natural enough that the encoder meets edges, flat
// areas, texture and motion, as in a real screen share.
struct TestScene {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> wallpaper;  // width x height
  std::vector<uint32_t> document;   // doc_w x doc_tex_h, text on white
  std::vector<uint32_t> landscape;  // photo_w * 2 x photo_h
  int doc_x = 0, doc_y = 0, doc_w = 0, doc_h = 0, doc_tex_h = 0;
  int photo_x = 0, photo_y = 0, photo_w = 0, photo_h = 0;
  int chart_x = 0, chart_y = 0, chart_w = 0, chart_h = 0;
  int title_h = 0;
};

TestScene make_test_scene(int width, int height);

// Draws frame `index` as tightly packed B, G, R, X pixels (width*height*4).
void render_test_scene(const TestScene& scene, int index, uint8_t* bgrx);
