/*
 * Paints a synthetic desktop in two stages. The layout and the costly pictures (wallpaper, a
 * document taller than its window, a landscape wider than its window) are made once; each frame
 * then copies from them and draws the moving parts on top. A frame depends only on the scene and
 * its index, so frames may be skipped or drawn in any order. Later drawing covers earlier drawing,
 * which is why the wallpaper comes first and the disc follows the windows. The rectangle helpers
 * do not clip, so the layout has to keep their areas inside the picture.
 */
#include "test_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Clamping lets callers add noise and gradients without a channel spilling into its neighbour. The
// result is 0x00RRGGBB, for example rgb(32, 34, 40) is 0x202228, which a little-endian machine
// stores as B, G, R, 0.
constexpr uint32_t rgb(int r, int g, int b) {
  return static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 |
         static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 |
         static_cast<uint32_t>(std::clamp(b, 0, 255));
}

// Xorshift generator. The seed must not be zero, because shifts and xors of zero stay zero for
// good.
struct Random {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // n must be positive, since it is the divisor.
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  // 24 bits fit a float exactly, so the value stays below 1 even after ValueNoise narrows it.
  double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
};

// Smooth value noise in [0, 1): a lattice of random values, bicubic-smoothed,
// summed over octaves.
struct ValueNoise {
  static constexpr int kSize = 256;
  float lattice[kSize * kSize];
  explicit ValueNoise(uint32_t seed) {
    Random r{seed};
    for (float& v : lattice) v = static_cast<float>(r.unit());
  }
  float at(double x, double y) const {
    // floor, unlike a plain cast, rounds negative coordinates down too, so fx and fy stay in [0,
    // 1).
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    // The weights have zero slope at 0 and 1, so neighbouring cells meet without a visible crease.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // The mask wraps indices and needs kSize to be a power of two. The pattern repeats every 256
    // units: x = 256.25 blends columns 0 and 1.
    auto v = [&](int i, int j) { return lattice[(j & (kSize - 1)) * kSize + (i & (kSize - 1))]; };
    const double top = v(xi, yi) + (v(xi + 1, yi) - v(xi, yi)) * sx;
    const double bottom = v(xi, yi + 1) + (v(xi + 1, yi + 1) - v(xi, yi + 1)) * sx;
    return static_cast<float>(top + (bottom - top) * sy);
  }
  // Each octave has about twice the detail and half the weight. Dividing by the summed weights
  // (0.875 for three octaves) keeps the range of at() whatever the count, which must be at least
  // 1. The factor 2.03 keeps the octaves' lattice points from lining up as they would with 2.
  float fbm(double x, double y, int octaves) const {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
      sum += amplitude * at(x, y);
      total += amplitude;
      x *= 2.03;
      y *= 2.03;
      amplitude *= 0.5;
    }
    return static_cast<float>(sum / total);
  }
};

// Stride counts pixels, and the rectangle must lie wholly inside p.
void fill(std::vector<uint32_t>& p, int stride, int x, int y, int w, int h, uint32_t c) {
  for (int r = y; r < y + h; ++r) std::fill_n(&p[static_cast<size_t>(r) * stride + x], w, c);
}

void make_wallpaper(TestScene& s, const ValueNoise& noise) {
  s.wallpaper.resize(static_cast<size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const double t = double(x) / s.width * 0.6 + double(y) / s.height * 0.4;
      const double grain = noise.fbm(x * 0.02, y * 0.02, 3) - 0.5;
      s.wallpaper[static_cast<size_t>(y) * s.width + x] = rgb(
          static_cast<int>(20 + 40 * t + 30 * grain), static_cast<int>(70 + 60 * t + 30 * grain),
          static_cast<int>(110 + 70 * (1 - t) + 30 * grain));
    }
  }
  // Taskbar.
  const int bar = std::max(8, s.height / 24);
  fill(s.wallpaper, s.width, 0, s.height - bar, s.width, bar, rgb(32, 34, 40));
  const int side = bar * 3 / 4;
  // Icons are one and a half bar heights apart and stop before the middle of the screen, which
  // leaves the right end to the clock.
  for (int i = 0; i < 6 && bar / 2 + i * bar * 3 / 2 + side < s.width / 2; ++i) {
    fill(s.wallpaper, s.width, bar / 2 + i * bar * 3 / 2, s.height - bar + (bar - side) / 2, side,
         side, rgb(90 + 25 * i, 160 - 15 * i, 200 - 20 * i));
  }
}

// Lines of text-like glyphs: words of strokes in a few inks, paragraphs
// separated by blank lines, a heading now and then.
void make_document(TestScene& s) {
  // Three window heights of text leave two heights to scroll through.
  s.doc_tex_h = s.doc_h * 3;
  s.document.assign(static_cast<size_t>(s.doc_w) * s.doc_tex_h, rgb(250, 250, 247));
  Random r{12345};
  const int line_h = std::max(8, s.height / 40);
  const int glyph_w = std::max(3, line_h * 5 / 10);
  const int x_height = std::max(3, line_h * 5 / 10);
  const int margin = std::max(4, s.doc_w / 20);
  for (int line = 0; (line + 1) * line_h < s.doc_tex_h; ++line) {
    if (r.below(9) == 0) continue;  // paragraph break
    const bool heading = r.below(12) == 0;
    const uint32_t ink = heading ? rgb(30, 60, 150) : rgb(35, 35, 40);
    // The baseline sits at 7/8 of the line. The tallest glyph takes at most 3/4 of a line, so it
    // never reaches into the line above or, on the first line, above the picture.
    const int base = line * line_h + line_h * 7 / 8;
    int x = margin;
    // About one line in four ends early, by up to half the document width, like the last line of a
    // paragraph.
    const int end = s.doc_w - margin - (r.below(4) == 0 ? r.below(s.doc_w / 2 + 1) : 0);
    while (x + glyph_w < end) {
      const int letters = 2 + r.below(8);
      for (int k = 0; k < letters && x + glyph_w < end; ++k, x += glyph_w) {
        const int tall = r.below(4) == 0 ? line_h / 4 : 0;
        const int stem = 1 + (heading ? 1 : 0);
        // Shape 0 is a left stem alone, 1 adds bars at the top and the baseline, 2 adds a right
        // stem, and 3 has both and looks like a box.
        const int shape = r.below(4);
        const int top = base - x_height - tall;
        for (int yy = top; yy < base; ++yy) {
          // The last column of the cell stays blank to separate the letters.
          for (int xx = 0; xx < glyph_w - 1; ++xx) {
            const bool left = xx < stem;
            const bool right = shape >= 2 && xx >= glyph_w - 1 - stem;
            const bool bar = (shape == 1 || shape == 3) &&
                             (yy == base - x_height || yy == base - 1) && xx < glyph_w - 1;
            if (left || right || bar) {
              s.document[static_cast<size_t>(yy) * s.doc_w + x + xx] = ink;
            }
          }
        }
      }
      x += glyph_w;  // space
    }
  }
}

void make_landscape(TestScene& s, const ValueNoise& noise) {
  const int w = s.photo_w * 2, h = s.photo_h;
  s.landscape.resize(static_cast<size_t>(w) * h);
  // Six noise units span one window width, so the shapes grow with the window.
  const double scale = 6.0 / s.photo_w;
  for (int x = 0; x < w; ++x) {
    // The ridge lies between 0.35 and 0.6 of the height and the hill line between 0.6 and 0.75, so
    // the rock band never turns inside out. The constant second coordinate makes each a
    // one-dimensional outline.
    const double ridge = h * (0.35 + 0.25 * noise.fbm(x * scale * 0.5, 7.0, 5));
    const double hill = h * (0.6 + 0.15 * noise.fbm(x * scale, 19.0, 4));
    for (int y = 0; y < h; ++y) {
      uint32_t c;
      if (y < ridge) {
        const double t = double(y) / h;
        // Only noise above 0.45 becomes cloud, the rest stays plain sky. Noise of 0.55 gives 0.1,
        // which adds 40 to red, 35 to green and 30 to blue before rgb() clamps.
        const double cloud = std::max(0.0, noise.fbm(x * scale * 1.5, y * scale * 4, 5) - 0.45);
        c = rgb(static_cast<int>(110 + 80 * t + 400 * cloud),
                static_cast<int>(160 + 60 * t + 350 * cloud), static_cast<int>(230 + 300 * cloud));
      } else if (y < hill) {
        const double rock = noise.fbm(x * scale * 8, y * scale * 8, 4);
        c = rgb(static_cast<int>(90 + 70 * rock), static_cast<int>(95 + 60 * rock),
                static_cast<int>(110 + 50 * rock));
      } else {
        const double grass = noise.fbm(x * scale * 12, y * scale * 20, 4);
        const double depth = double(y - hill) / (h - hill + 1);
        c = rgb(static_cast<int>(40 + 60 * grass + 30 * depth),
                static_cast<int>(100 + 90 * grass - 20 * depth), static_cast<int>(30 + 30 * grass));
      }
      s.landscape[static_cast<size_t>(y) * w + x] = c;
    }
  }
}

// Both strides count pixels; the factor 4 turns the row width into bytes. The areas must not
// overlap, as memcpy requires.
void blit(uint32_t* out, int stride, int x, int y, const uint32_t* from, int from_stride, int w,
          int h) {
  for (int r = 0; r < h; ++r) {
    std::memcpy(out + static_cast<size_t>(y + r) * stride + x,
                from + static_cast<size_t>(r) * from_stride, static_cast<size_t>(w) * 4);
  }
}

// x, y, w and h describe the body, which the caller paints itself. The title goes above it and the
// frame just outside, so there must be title_h free rows above, one below, and one free column on
// each side.
void frame_window(uint32_t* out, int stride, int x, int y, int w, int h, int title_h,
                  uint32_t title) {
  for (int r = y - title_h; r < y; ++r) {
    std::fill_n(out + static_cast<size_t>(r) * stride + x, w, title);
  }
  // A one-pixel frame around title and body.
  for (int r = y - title_h; r <= y + h; ++r) {
    out[static_cast<size_t>(r) * stride + x - 1] = title;
    out[static_cast<size_t>(r) * stride + x + w] = title;
  }
  std::fill_n(out + static_cast<size_t>(y + h) * stride + x - 1, w + 2, title);
  const int button = std::max(2, title_h / 2);
  // Buttons are placed from the right edge, two button widths apart. With title_h 36 a button is
  // 18 wide, and they start 108, 72 and 36 pixels before the edge.
  for (int i = 0; i < 3; ++i) {
    const uint32_t c = i == 0 ? rgb(230, 80, 70) : i == 1 ? rgb(240, 190, 60) : rgb(90, 200, 90);
    for (int r = 0; r < button; ++r) {
      std::fill_n(out + static_cast<size_t>(y - title_h + (title_h - button) / 2 + r) * stride + x +
                      w - (3 - i) * button * 2,
                  button, c);
    }
  }
}

}  // namespace

TestScene make_test_scene(int width, int height) {
  TestScene s;
  s.width = width;
  s.height = height;
  s.title_h = std::max(4, height / 30);
  s.doc_x = width * 5 / 100;
  // Adding title_h makes this the top of the body, leaving room for the title bar above it.
  s.doc_y = height * 8 / 100 + s.title_h;
  s.doc_w = width * 44 / 100;
  s.doc_h = height * 78 / 100 - s.title_h;
  s.photo_x = width * 53 / 100;
  s.photo_y = height * 8 / 100 + s.title_h;
  s.photo_w = width * 42 / 100;
  s.photo_h = height * 42 / 100;
  s.chart_x = s.photo_x;
  s.chart_y = s.photo_y + s.photo_h + height * 4 / 100 + s.title_h;
  s.chart_w = s.photo_w;
  // The chart takes what is left above the taskbar. At height 1080 chart_y is 654 and this gives
  // 972 - 654 - 45 = 273; on very small screens so little remains that the renderer leaves the
  // chart out.
  s.chart_h = height * 90 / 100 - s.chart_y - height / 24;
  const ValueNoise noise(2024);
  // These builders read the sizes set above, so the layout has to be complete before they run.
  make_wallpaper(s, noise);
  make_document(s);
  make_landscape(s, noise);
  return s;
}

// The buffer must be aligned for uint32_t and is overwritten in full. A negative index would make
// the remainders below negative and so the offsets into the pictures.
void render_test_scene(const TestScene& s, int index, uint8_t* bgrx) {
  auto* out = reinterpret_cast<uint32_t*>(bgrx);
  const int stride = s.width;
  std::memcpy(out, s.wallpaper.data(), s.wallpaper.size() * 4);

  // Document: the text scrolls up and starts over.
  const int scroll_step = std::max(1, s.height / 360);
  // The offset stays below doc_tex_h - doc_h, so a full window of rows can be read from it. At
  // height 1080 it moves 3 rows a frame within 1612, and frame 538 starts over at row 2.
  const int scroll = (index * scroll_step) % (s.doc_tex_h - s.doc_h);
  frame_window(out, stride, s.doc_x, s.doc_y, s.doc_w, s.doc_h, s.title_h, rgb(60, 64, 72));
  blit(out, stride, s.doc_x, s.doc_y, &s.document[static_cast<size_t>(scroll) * s.doc_w], s.doc_w,
       s.doc_w, s.doc_h);

  // Landscape: pans to and fro.
  const int span = s.photo_w;
  const int pan_step = std::max(1, s.width / 480);
  // A triangle wave: with span 100, t = 130 gives pan 70 on the way back. The pan never exceeds
  // span, so the window stays within the picture, which is twice as wide.
  const int t = (index * pan_step) % (2 * span);
  const int pan = t < span ? t : 2 * span - t;
  frame_window(out, stride, s.photo_x, s.photo_y, s.photo_w, s.photo_h, s.title_h, rgb(60, 64, 72));
  blit(out, stride, s.photo_x, s.photo_y, &s.landscape[static_cast<size_t>(pan)], s.photo_w * 2,
       s.photo_w, s.photo_h);

  // Bar chart: bars breathe at different rates.
  if (s.chart_h > 8) {
    frame_window(out, stride, s.chart_x, s.chart_y, s.chart_w, s.chart_h, s.title_h,
                 rgb(60, 64, 72));
    for (int r = 0; r < s.chart_h; ++r) {
      std::fill_n(out + static_cast<size_t>(s.chart_y + r) * stride + s.chart_x, s.chart_w,
                  rgb(245, 246, 250));
    }
    const int bars = 12;
    const int bar_w = s.chart_w / (bars * 2);
    for (int b = 0; b < bars; ++b) {
      // The level swings between 0.05 and 0.95, and each bar has its own rate and starting point
      // so that they drift apart.
      const double level = 0.5 + 0.45 * std::sin(index * (0.05 + 0.013 * b) + b);
      const int bh = static_cast<int>(level * (s.chart_h - 4));
      for (int r = 0; r < bh; ++r) {
        std::fill_n(out + static_cast<size_t>(s.chart_y + s.chart_h - 2 - r) * stride + s.chart_x +
                        bar_w / 2 + b * bar_w * 2,
                    bar_w, rgb(70 + 14 * b, 130, 220 - 12 * b));
      }
    }
  }

  // A soft disc sweeping over everything, like a pointer dragging a window.
  const double phase = index * 0.04;
  const int radius = std::max(4, s.height / 18);
  // The centre stays within 10% to 90% of the width; the different rates for x and y make it trace
  // a winding path instead of a line.
  const int cx = static_cast<int>(s.width * (0.5 + 0.4 * std::sin(phase * 1.3)));
  const int cy = static_cast<int>(s.height * (0.5 + 0.35 * std::sin(phase * 2.1 + 1)));
  for (int y = std::max(0, cy - radius); y < std::min(s.height, cy + radius); ++y) {
    for (int x = std::max(0, cx - radius); x < std::min(s.width, cx + radius); ++x) {
      const double d = std::hypot(x - cx, y - cy) / radius;
      if (d >= 1) continue;
      // Opaque up to 0.8 of the radius, then a linear fade to the edge: d = 0.9 gives an alpha of
      // 0.5.
      const double a = d < 0.8 ? 1.0 : (1 - d) / 0.2;
      uint32_t& p = out[static_cast<size_t>(y) * stride + x];
      const int r0 = p >> 16 & 255, g0 = p >> 8 & 255, b0 = p & 255;
      p = rgb(static_cast<int>(r0 + (250 - r0) * a), static_cast<int>(g0 + (150 - g0) * a),
              static_cast<int>(b0 + (40 - b0) * a));
    }
  }

  // Taskbar clock: a seconds hand made of blocks.
  const int bar = std::max(8, s.height / 24);
  const int cells = 10;
  const int cell = bar / 2;
  // Runs from 0 to 10, so a cycle of 11 frames shows both the empty and the full row.
  const int lit = index % (cells + 1);
  // On a narrow screen the row would begin left of the picture or crowd the taskbar, so the clock
  // is left out. At height 1080 it needs a width of 10 * 24 + 90 = 330.
  if (s.width < cells * (cell + 2) + bar * 2) return;
  for (int i = 0; i < cells; ++i) {
    const uint32_t c = i < lit ? rgb(120, 220, 140) : rgb(60, 62, 70);
    for (int r = 0; r < cell; ++r) {
      std::fill_n(out + static_cast<size_t>(s.height - bar + bar / 4 + r) * stride + s.width -
                      (cells - i) * (cell + 2) - bar,
                  cell, c);
    }
  }
}
