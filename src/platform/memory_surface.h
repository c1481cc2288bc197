// A surface in system memory: what a decoder service without a video
// accelerator decodes into and a presenter that draws from memory reads and
// draws into. Both halves of such a platform share this one record.
#pragma once

#include <atomic>
#include <cstdint>

namespace qc::platform {

// A planar I420 picture the decoder writes into, or a presenter's back
// buffer of B, G, R, A pixels (planes[0] only).
struct MemorySurface {
  std::atomic<int> references{1};
  bool back_buffer = false;
  int width = 0;
  int height = 0;
  uint8_t* memory = nullptr;  // av_malloc'ed, unless free_memory says otherwise
  uint8_t* planes[3] = {};
  int strides[3] = {};
  // How a presenter that placed the memory elsewhere (a shared-memory
  // segment) has it freed with the last reference; null: av_free.
  void (*free_memory)(uint8_t* memory) = nullptr;
};

// Drops one reference; the last frees the surface.
void release_memory_surface(MemorySurface* surface);

}  // namespace qc::platform
