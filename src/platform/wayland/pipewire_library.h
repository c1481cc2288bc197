// libpipewire-0.3, loaded at run time so that the library never links it: a
// machine without it has no portal capture. Loaded and initialised once and
// kept for the process: PipeWire's own plugins and threads outlive any one
// stream. Only these entry points are called; the SPA helpers the streams use
// (pod builders and parsers) are inline in the headers.
#pragma once

#include <pipewire/pipewire.h>

namespace qc::wayland {

#define QC_PIPEWIRE_FUNCTIONS(X)    \
  X(pw_init)                        \
  X(pw_properties_new)              \
  X(pw_thread_loop_new)             \
  X(pw_thread_loop_destroy)         \
  X(pw_thread_loop_start)           \
  X(pw_thread_loop_stop)            \
  X(pw_thread_loop_lock)            \
  X(pw_thread_loop_unlock)          \
  X(pw_thread_loop_signal)          \
  X(pw_thread_loop_get_loop)        \
  X(pw_thread_loop_get_time)        \
  X(pw_thread_loop_timed_wait_full) \
  X(pw_context_new)                 \
  X(pw_context_destroy)             \
  X(pw_context_connect_fd)          \
  X(pw_core_disconnect)             \
  X(pw_stream_new)                  \
  X(pw_stream_add_listener)         \
  X(pw_stream_connect)              \
  X(pw_stream_disconnect)           \
  X(pw_stream_destroy)              \
  X(pw_stream_update_params)        \
  X(pw_stream_dequeue_buffer)       \
  X(pw_stream_queue_buffer)

#define QC_PIPEWIRE_DECLARE_POINTER(name) decltype(&::name) name = nullptr;

struct PipewireLibrary {
  QC_PIPEWIRE_FUNCTIONS(QC_PIPEWIRE_DECLARE_POINTER)
};

#undef QC_PIPEWIRE_DECLARE_POINTER

// The process's libpipewire, loaded and initialised at the first call; null
// when it or any entry point is missing: then every call names what is
// missing in the log, at warning level (the X11 capture may stand in for the
// portal's).
const PipewireLibrary* pipewire_library();

}  // namespace qc::wayland
