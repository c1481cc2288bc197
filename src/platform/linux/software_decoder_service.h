// The decoder service of a platform without a video accelerator for the
// window decoder: FFmpeg's software decoder writes straight into the pool's
// surfaces, and the download copies a picture into the NV12 transfer frame.
// The decoder setup asks for render targets by the accelerator's format name
// for 4:2:0 (NV12, the only one it takes); the surfaces made for it hold
// planar I420 pictures, which is what the software decoder writes. A
// presenter (the X11 one) completes the video device.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/video_device.h"

namespace qc::software {

// A surface: a planar I420 picture the software decoder writes into, or a
// presenter's back buffer of B, G, R, A pixels (planes[0] only).
struct Surface {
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
void release_surface_object(Surface* surface);

// The video-device entries of the decoder service: the task memory, the
// device manager and decoder service, the offered decoder devices, render
// targets and configurations, surfaces, decoder objects, the picture format
// and surface attachment, and the download. The presenter's entries (the
// library loader, the Direct3D object and device, presentation) are null.
VideoDeviceApi decoder_service_entries();

}  // namespace qc::software
