// The video streams of a screencast, received over the PipeWire connection
// the portal opened for us, on a PipeWire thread loop that the capture owns
// and stops.
//
// Each stream offers B, G, R, x or B, G, R, A raw video of any size, in
// memory PipeWire maps for us (MemFd or MemPtr buffers, never DMA-BUF), and
// asks for the header and damage metadata. The compositor sends a buffer
// only when the screen changed. The newest delivered buffer waits, dequeued,
// until the caller takes it; an older one goes back to the producer at once.
// The taken buffer stays the caller's until the next one is taken, and its
// memory is read only while the loop is locked, since a renegotiation may
// unmap it.
//
// A stream is lost for good when its format or stride changes after the
// first, when it stops streaming or fails, and when the PipeWire connection
// fails.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wayland/pipewire_library.h"

namespace qc::wayland {

struct CaptureStream;

struct PipewireCapture {
  const PipewireLibrary* pw = nullptr;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  spa_hook core_listener{};
  bool connection_lost = false;  // under the loop lock
  std::vector<std::unique_ptr<CaptureStream>> streams;

  PipewireCapture();
  PipewireCapture(const PipewireCapture&) = delete;
  PipewireCapture& operator=(const PipewireCapture&) = delete;
  // Stops the loop, then destroys the streams, the connection and the loop.
  ~PipewireCapture();
};

// What a stream negotiated.
struct StreamGeometry {
  int32_t width = 0, height = 0;
  int32_t stride = 0;  // bytes from row to row
};

enum class FrameWait { frame, none, lost };

// Connects to PipeWire over fd (taken in every case) and connects one stream
// to each node. Null on failure.
std::unique_ptr<PipewireCapture> connect_pipewire(int fd, const std::vector<uint32_t>& nodes);

// Waits until every stream has its format and buffers; false when one is
// lost or the time runs out.
bool wait_until_negotiated(PipewireCapture& capture, int timeout_ms);

StreamGeometry stream_geometry(PipewireCapture& capture, int32_t index);

// Waits up to timeout_ms for a buffer delivered since the last one taken.
// take: the buffer becomes the taken one; otherwise it stays waiting.
FrameWait wait_for_frame(PipewireCapture& capture, int32_t index, int timeout_ms, bool take);

// Locks the loop and returns the first byte of the taken buffer's picture,
// or unlocks and returns null when there is none (or the stream is lost).
// Every non-null result is followed by unlock_frame.
const uint8_t* lock_taken_frame(PipewireCapture& capture, int32_t index);
void unlock_frame(PipewireCapture& capture);

}  // namespace qc::wayland
