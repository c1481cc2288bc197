// Natural-looking test pictures for the benchmarks: smooth gradients, moving
// shapes with hard edges, fine detail and sensor-like noise, so that table
// lookups and branches see the spread of values real video gives (a flat
// colour would flatter every kernel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qc_bench {

using Bytes = std::vector<uint8_t>;

// Frame `index` of a moving scene, R, G, B packed (width * height * 3 bytes).
Bytes natural_rgb24(int width, int height, int index);

// The same picture in the other layouts. I420 and YUY2 use BT.601 video range
// in floating point with averaged chroma, independently of the library.
Bytes rgb24_to_rgba32(const Bytes& rgb24);  // R, G, B, A (A = 255)
Bytes rgb24_to_bgra32(const Bytes& rgb24);  // B, G, R, A (A = 255)
Bytes rgb24_to_i420(const Bytes& rgb24, int width, int height);
Bytes rgb24_to_yuy2(const Bytes& rgb24, int width, int height);

enum class Layout { kRgb24, kRgba32, kBgra32, kI420, kYuy2 };

// A few consecutive frames of the scene in one layout. Benchmarks cycle
// through them so that one picture never stays warm in the cache.
struct NaturalFrames {
  int width = 0, height = 0;
  std::vector<Bytes> frames;
  const uint8_t* frame(size_t i) const { return frames[i % frames.size()].data(); }
};

// Built at the first request for a size and layout, then kept for the process.
const NaturalFrames& natural_frames(int width, int height, Layout layout);

}  // namespace qc_bench
