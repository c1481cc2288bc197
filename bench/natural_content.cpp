/*
 * Makes repeatable synthetic pictures with gradients, moving shaded shapes, fine detail and grain,
 * and converts them to the pixel layouts the benchmarks need. Each picture is drawn as RGB24 from
 * its size and index, and the other layouts are derived from those bytes, so they show the same
 * content. natural_frames ties this together: it draws four pictures, converts them to the
 * requested layout and caches the set behind a mutex. The 4:2:0 conversion needs even width and
 * height, the 4:2:2 one an even width.
 */
#include "natural_content.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <mutex>
#include <random>
#include <tuple>

namespace qc_bench {

namespace {

// Rounds, then limits to 0..255 before narrowing, so 261.6 becomes 255 and -3.2 becomes 0 instead
// of wrapping around.
uint8_t to_byte(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

struct Shape {
  double cx, cy, radius;  // in fractions of the height
  double vx, vy;          // movement per frame, same unit
  uint8_t r, g, b;
  bool round;
};

// Horizontal positions may exceed 1 because x is divided by the height too: the right edge of a
// 16:9 picture is at about 1.78.
constexpr Shape kShapes[] = {
    {0.30, 0.40, 0.18, 0.004, 0.002, 230, 60, 40, true},
    {0.90, 0.55, 0.22, -0.003, 0.001, 40, 170, 80, false},
    {1.30, 0.30, 0.12, 0.002, 0.003, 250, 220, 30, true},
    {0.60, 0.80, 0.15, 0.005, -0.002, 50, 70, 210, false},
    {1.50, 0.75, 0.10, -0.004, -0.003, 240, 240, 240, true},
};

double luma(uint8_t r, uint8_t g, uint8_t b) {
  return 0.299 * r + 0.587 * g + 0.114 * b;
}

struct Yuv {
  double y, u, v;
};
// BT.601 in limited range, from bytes in R, G, B order. White gives Y 235 with U and V at 128;
// pure blue gives U 240. Results stay unrounded so that callers can average chroma first.
Yuv yuv601(const uint8_t* p) {
  const double r = p[0], b = p[2];
  const double y = luma(p[0], p[1], p[2]);
  return {16.0 + y * 219.0 / 255.0, 128.0 + (b - y) / 1.772 * 224.0 / 255.0,
          128.0 + (r - y) / 1.402 * 224.0 / 255.0};
}

}  // namespace

Bytes natural_rgb24(int width, int height, int index) {
  Bytes out(static_cast<size_t>(width) * height * 3);
  // The index selects the noise, so the same size and index give the same bytes on every call.
  std::mt19937 rng(1234u + static_cast<unsigned>(index));
  std::normal_distribution<double> grain(0.0, 4.0);
  const double h = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = x / h, fy = y / h;
      // Sky-like gradient that drifts slowly.
      double r = 40 + 120 * fy + 30 * std::sin(fx * 2.1 + index * 0.05);
      double g = 90 + 80 * fy + 40 * std::cos(fx * 1.3 + fy);
      double b = 200 - 110 * fy + 20 * std::sin(fx * 3.0 - index * 0.03);
      // Later entries overwrite earlier ones where shapes overlap.
      for (const Shape& s : kShapes) {
        const double dx = fx - (s.cx + s.vx * index), dy = fy - (s.cy + s.vy * index);
        // Shapes that are not round are rectangles, with a half height of 0.6 times the half
        // width.
        const bool inside = s.round ? dx * dx + dy * dy < s.radius * s.radius
                                    : std::abs(dx) < s.radius && std::abs(dy) < s.radius * 0.6;
        if (inside) {
          // Shaded, so shapes are not flat either.
          const double shade = 0.75 + 0.25 * std::cos(dx * 9.0) * std::cos(dy * 7.0);
          r = s.r * shade;
          g = s.g * shade;
          b = s.b * shade;
        }
      }
      // A band of fine text-like detail near the bottom.
      if (fy > 0.9 && ((x / 3 + y / 2 + index) % 5 == 0)) r = g = b = 20;
      // One value is added to all three channels, so the grain changes brightness and hardly
      // colour.
      const double n = grain(rng);
      uint8_t* p = &out[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = to_byte(r + n);
      p[1] = to_byte(g + n);
      p[2] = to_byte(b + n);
    }
  }
  return out;
}

Bytes rgb24_to_rgba32(const Bytes& rgb24) {
  Bytes out;
  out.reserve(rgb24.size() / 3 * 4);
  for (size_t p = 0; p < rgb24.size(); p += 3) {
    out.insert(out.end(), {rgb24[p], rgb24[p + 1], rgb24[p + 2], 255});
  }
  return out;
}

Bytes rgb24_to_bgra32(const Bytes& rgb24) {
  Bytes out;
  out.reserve(rgb24.size() / 3 * 4);
  for (size_t p = 0; p < rgb24.size(); p += 3) {
    out.insert(out.end(), {rgb24[p + 2], rgb24[p + 1], rgb24[p], 255});
  }
  return out;
}

// Works in 2x2 blocks: four luma samples are written, and their chroma is averaged into one U and
// one V. An odd width or height would make the last block read past its row or the picture.
Bytes rgb24_to_i420(const Bytes& rgb24, int width, int height) {
  const size_t w = width, h = height;
  Bytes out(w * h * 3 / 2);
  uint8_t* u_plane = out.data() + w * h;
  uint8_t* v_plane = u_plane + w * h / 4;
  for (size_t y = 0; y < h; y += 2) {
    for (size_t x = 0; x < w; x += 2) {
      double u = 0, v = 0;
      for (size_t dy = 0; dy < 2; ++dy) {
        for (size_t dx = 0; dx < 2; ++dx) {
          const Yuv s = yuv601(&rgb24[((y + dy) * w + x + dx) * 3]);
          out[(y + dy) * w + x + dx] = to_byte(s.y);
          u += s.u / 4;
          v += s.v / 4;
        }
      }
      u_plane[(y / 2) * (w / 2) + x / 2] = to_byte(u);
      v_plane[(y / 2) * (w / 2) + x / 2] = to_byte(v);
    }
  }
  return out;
}

// Two pixels become four bytes, Y U Y V, with the chroma averaged over the pair; rows keep their
// own chroma.
Bytes rgb24_to_yuy2(const Bytes& rgb24, int width, int height) {
  const size_t w = width, h = height;
  Bytes out(w * h * 2);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; x += 2) {
      const Yuv left = yuv601(&rgb24[(y * w + x) * 3]);
      const Yuv right = yuv601(&rgb24[(y * w + x + 1) * 3]);
      uint8_t* q = &out[(y * w + x) * 2];
      q[0] = to_byte(left.y);
      q[1] = to_byte((left.u + right.u) / 2);
      q[2] = to_byte(right.y);
      q[3] = to_byte((left.v + right.v) / 2);
    }
  }
  return out;
}

// The lock is held while a set is made, so a second caller waits instead of building it again. Map
// nodes stay in place, so the returned reference remains valid after the lock is released.
const NaturalFrames& natural_frames(int width, int height, Layout layout) {
  static std::map<std::tuple<int, int, Layout>, NaturalFrames> cache;
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  NaturalFrames& set = cache[{width, height, layout}];
  if (!set.frames.empty()) return set;
  set.width = width;
  set.height = height;
  constexpr int kFrames = 4;
  for (int i = 0; i < kFrames; ++i) {
    // Indices 0, 8, 16 and 24 make the motion between frames clear: the first shape moves 0.032 of
    // the height, about 23 pixels at 720 rows.
    const Bytes rgb = natural_rgb24(width, height, i * 8);
    switch (layout) {
      case Layout::kRgb24:
        set.frames.push_back(rgb);
        break;
      case Layout::kRgba32:
        set.frames.push_back(rgb24_to_rgba32(rgb));
        break;
      case Layout::kBgra32:
        set.frames.push_back(rgb24_to_bgra32(rgb));
        break;
      case Layout::kI420:
        set.frames.push_back(rgb24_to_i420(rgb, width, height));
        break;
      case Layout::kYuy2:
        set.frames.push_back(rgb24_to_yuy2(rgb, width, height));
        break;
    }
  }
  return set;
}

}  // namespace qc_bench
