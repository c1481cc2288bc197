#include "platform/wayland/pipewire_capture.h"

#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <cerrno>

namespace qc::wayland {

namespace {

constexpr uint32_t kMaxSide = 16384;
constexpr int kDamageRegions = 16;

}  // namespace

struct CaptureStream {
  PipewireCapture* owner = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  // Under the loop lock from here on.
  bool has_format = false;
  spa_video_info_raw format{};
  bool has_buffers = false;
  int32_t stride = 0;  // fixed by the first buffers or frame
  bool lost = false;
  bool detached = false;
  pw_buffer* pending = nullptr;  // newest delivered, not yet taken
  pw_buffer* taken = nullptr;    // the caller's
  // Where the picture starts in each, as checked on arrival: the chunk is
  // shared with the producer and is not read again.
  uint32_t pending_offset = 0;
  uint32_t taken_offset = 0;
};

namespace {

void wake(CaptureStream& s) {
  s.owner->pw->pw_thread_loop_signal(s.owner->loop, false);
}

// A lost stream still answers the producer (buffers go back at once, a new
// format gets its buffers) until the caller notices and detaches it: the
// producer may be serving other streams too, and a consumer that holds its
// buffers stalls them all.
void lose(CaptureStream& s) {
  s.lost = true;
  wake(s);
}

// On the caller's thread, the loop locked: hands back what the lost stream
// holds and leaves the producer.
void detach(CaptureStream& s) {
  if (s.detached) return;
  s.detached = true;
  const PipewireLibrary& pw = *s.owner->pw;
  if (s.pending) pw.pw_stream_queue_buffer(s.stream, s.pending);
  if (s.taken) pw.pw_stream_queue_buffer(s.stream, s.taken);
  s.pending = s.taken = nullptr;
  pw.pw_stream_disconnect(s.stream);
}

// Buffers of any count from 3, so that one can wait for the caller and one
// be taken while the producer fills another; memory we can map.
void ask_for_buffers(CaptureStream& s) {
  uint8_t storage[1024];
  spa_pod_builder b{};
  spa_pod_builder_init(&b, storage, sizeof(storage));
  const spa_pod* params[3];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
      SPA_POD_CHOICE_RANGE_Int(4, 3, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
      SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
  params[1] = static_cast<const spa_pod*>(
      spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                 SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
                                 SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header)))));
  params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(static_cast<int>(sizeof(spa_meta_region) * kDamageRegions),
                               static_cast<int>(sizeof(spa_meta_region)),
                               static_cast<int>(sizeof(spa_meta_region) * kDamageRegions))));
  s.owner->pw->pw_stream_update_params(s.stream, params, 3);
}

void on_param_changed(void* data, uint32_t id, const spa_pod* param) {
  auto& s = *static_cast<CaptureStream*>(data);
  if (id != SPA_PARAM_Format) return;
  if (!param) {
    // The format is cleared before a renegotiation sets the next one, which
    // is judged when it comes; a stream torn down says so by its state.
    return;
  }
  uint32_t media_type = 0, media_subtype = 0;
  spa_video_info_raw info{};
  if (spa_format_parse(param, &media_type, &media_subtype) < 0 ||
      media_type != SPA_MEDIA_TYPE_video || media_subtype != SPA_MEDIA_SUBTYPE_raw ||
      spa_format_video_raw_parse(param, &info) < 0 ||
      (info.format != SPA_VIDEO_FORMAT_BGRx && info.format != SPA_VIDEO_FORMAT_BGRA) ||
      info.size.width == 0 || info.size.height == 0 || info.size.width > kMaxSide ||
      info.size.height > kMaxSide) {
    lose(s);
    return;
  }
  if (s.has_format &&
      (info.size.width != s.format.size.width || info.size.height != s.format.size.height ||
       info.format != s.format.format)) {
    lose(s);
  } else {
    s.format = info;
    s.has_format = true;
  }
  ask_for_buffers(s);
  wake(s);
}

void on_state_changed(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto& s = *static_cast<CaptureStream*>(data);
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) lose(s);
}

void on_add_buffer(void* data, pw_buffer* buffer) {
  auto& s = *static_cast<CaptureStream*>(data);
  // The producer may already have said how far apart its rows are.
  const spa_buffer* b = buffer->buffer;
  if (s.stride == 0 && b->n_datas >= 1 && b->datas[0].chunk && b->datas[0].chunk->stride > 0) {
    s.stride = b->datas[0].chunk->stride;
  }
  s.has_buffers = true;
  wake(s);
}

void on_remove_buffer(void* data, pw_buffer* buffer) {
  auto& s = *static_cast<CaptureStream*>(data);
  if (s.pending == buffer) s.pending = nullptr;
  if (s.taken == buffer) s.taken = nullptr;
}

// A buffer worth handing out: mapped, not marked corrupted, and holding a
// whole picture at the stream's stride. A stride other than the stream's
// loses it: the caller's geometry no longer fits.
bool usable(CaptureStream& s, const pw_buffer* buffer, uint32_t* picture_offset) {
  const spa_buffer* b = buffer->buffer;
  if (!s.has_format || b->n_datas < 1) return false;
  const spa_data& d = b->datas[0];
  if (!d.data || !d.chunk || (d.type != SPA_DATA_MemFd && d.type != SPA_DATA_MemPtr)) return false;
  if ((d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) || d.chunk->size == 0) return false;
  const auto* header = static_cast<const spa_meta_header*>(
      spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header)));
  if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return false;
  const int64_t stride = d.chunk->stride;
  const int64_t width = s.format.size.width, height = s.format.size.height;
  if (stride < width * 4 || (s.stride != 0 && stride != s.stride)) {
    lose(s);
    return false;
  }
  const uint32_t offset = d.chunk->offset;
  if (int64_t{offset} + stride * height > int64_t{d.maxsize}) return false;
  s.stride = static_cast<int32_t>(stride);
  *picture_offset = offset;
  return true;
}

void on_process(void* data) {
  auto& s = *static_cast<CaptureStream*>(data);
  const PipewireLibrary& pw = *s.owner->pw;
  bool delivered = false;
  // The caller reads the taken buffer only with the loop locked, so it is
  // not being read now.
  if (s.lost) {
    if (s.pending) pw.pw_stream_queue_buffer(s.stream, s.pending);
    if (s.taken) pw.pw_stream_queue_buffer(s.stream, s.taken);
    s.pending = s.taken = nullptr;
  }
  while (pw_buffer* buffer = pw.pw_stream_dequeue_buffer(s.stream)) {
    uint32_t offset = 0;
    if (s.lost || !usable(s, buffer, &offset)) {
      pw.pw_stream_queue_buffer(s.stream, buffer);
      continue;
    }
    if (s.pending) pw.pw_stream_queue_buffer(s.stream, s.pending);
    s.pending = buffer;
    s.pending_offset = offset;
    delivered = true;
  }
  if (delivered) wake(s);
}

void on_core_error(void* data, uint32_t id, int, int, const char*) {
  auto& capture = *static_cast<PipewireCapture*>(data);
  if (id != PW_ID_CORE) return;
  capture.connection_lost = true;
  capture.pw->pw_thread_loop_signal(capture.loop, false);
}

const pw_stream_events& stream_events() {
  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = on_state_changed;
    e.param_changed = on_param_changed;
    e.add_buffer = on_add_buffer;
    e.remove_buffer = on_remove_buffer;
    e.process = on_process;
    return e;
  }();
  return events;
}

const pw_core_events& core_events() {
  static const pw_core_events events = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = on_core_error;
    return e;
  }();
  return events;
}

bool connect_stream(PipewireCapture& capture, CaptureStream& s, uint32_t node) {
  const PipewireLibrary& pw = *capture.pw;
  s.owner = &capture;
  s.stream =
      pw.pw_stream_new(capture.core, "quelmo-screen-capture",
                       pw.pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (!s.stream) return false;
  pw.pw_stream_add_listener(s.stream, &s.listener, &stream_events(), &s);

  uint8_t storage[1024];
  spa_pod_builder b{};
  spa_pod_builder_init(&b, storage, sizeof(storage));
  spa_rectangle size_default{1920, 1080}, size_min{1, 1}, size_max{kMaxSide, kMaxSide};
  spa_fraction rate_default{0, 1}, rate_min{0, 1}, rate_max{1000, 1};
  const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                             SPA_VIDEO_FORMAT_BGRA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size_default, &size_min, &size_max),
      SPA_FORMAT_VIDEO_framerate,
      SPA_POD_CHOICE_RANGE_Fraction(&rate_default, &rate_min, &rate_max)));
  // Never moved to another node: a stream whose source went is lost.
  const auto flags = static_cast<pw_stream_flags>(
      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_DONT_RECONNECT);
  return pw.pw_stream_connect(s.stream, PW_DIRECTION_INPUT, node, flags, &format, 1) == 0;
}

}  // namespace

PipewireCapture::PipewireCapture() = default;

PipewireCapture::~PipewireCapture() {
  if (!pw) return;
  if (loop) pw->pw_thread_loop_stop(loop);
  // The loop's thread has ended: nothing runs the callbacks any more.
  for (auto& s : streams) {
    if (s->stream) pw->pw_stream_destroy(s->stream);
  }
  if (core) {
    spa_hook_remove(&core_listener);
    pw->pw_core_disconnect(core);
  }
  if (context) pw->pw_context_destroy(context);
  if (loop) pw->pw_thread_loop_destroy(loop);
}

std::unique_ptr<PipewireCapture> connect_pipewire(int fd, const std::vector<uint32_t>& nodes) {
  auto capture = std::make_unique<PipewireCapture>();
  capture->pw = pipewire_library();
  const PipewireLibrary* pw = capture->pw;
  if (!pw || nodes.empty()) {
    close(fd);
    return nullptr;
  }
  capture->loop = pw->pw_thread_loop_new("quelmo-capture", nullptr);
  if (capture->loop) {
    capture->context = pw->pw_context_new(pw->pw_thread_loop_get_loop(capture->loop), nullptr, 0);
  }
  if (!capture->context || pw->pw_thread_loop_start(capture->loop) < 0) {
    close(fd);
    return nullptr;
  }
  pw->pw_thread_loop_lock(capture->loop);
  // The connection owns fd from here, whatever happens.
  capture->core = pw->pw_context_connect_fd(capture->context, fd, nullptr, 0);
  bool ok = capture->core != nullptr;
  if (ok)
    pw_core_add_listener(capture->core, &capture->core_listener, &core_events(), capture.get());
  for (const uint32_t node : nodes) {
    if (!ok) break;
    capture->streams.push_back(std::make_unique<CaptureStream>());
    ok = connect_stream(*capture, *capture->streams.back(), node);
  }
  pw->pw_thread_loop_unlock(capture->loop);
  if (!ok) return nullptr;
  return capture;
}

namespace {

// Waits on the loop (locked) until ready() or the deadline; false on time-out.
template <typename Ready>
bool wait_locked(PipewireCapture& capture, int timeout_ms, Ready ready) {
  const PipewireLibrary& pw = *capture.pw;
  timespec deadline{};
  pw.pw_thread_loop_get_time(capture.loop, &deadline, int64_t{timeout_ms} * SPA_NSEC_PER_MSEC);
  for (;;) {
    if (ready()) return true;
    const int waited = pw.pw_thread_loop_timed_wait_full(capture.loop, &deadline);
    if (waited == -ETIMEDOUT) return ready();
    if (waited < 0 && waited != -EINTR) return false;
  }
}

class LoopLock {
 public:
  explicit LoopLock(PipewireCapture& capture) : capture_(capture) {
    capture_.pw->pw_thread_loop_lock(capture_.loop);
  }
  ~LoopLock() { capture_.pw->pw_thread_loop_unlock(capture_.loop); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  PipewireCapture& capture_;
};

}  // namespace

bool wait_until_negotiated(PipewireCapture& capture, int timeout_ms) {
  LoopLock hold(capture);
  bool failed = false;
  const bool done = wait_locked(capture, timeout_ms, [&] {
    bool all = true;
    for (const auto& s : capture.streams) {
      if (s->lost) failed = true;
      all = all && s->has_format && s->has_buffers;
    }
    return failed || capture.connection_lost || all;
  });
  if (!done || failed || capture.connection_lost) return false;
  // Producers that leave the stride for the first frame pack their rows.
  for (auto& s : capture.streams) {
    if (s->stride == 0) s->stride = static_cast<int32_t>(s->format.size.width * 4);
  }
  return true;
}

StreamGeometry stream_geometry(PipewireCapture& capture, int32_t index) {
  LoopLock hold(capture);
  const CaptureStream& s = *capture.streams[static_cast<size_t>(index)];
  return {static_cast<int32_t>(s.format.size.width), static_cast<int32_t>(s.format.size.height),
          s.stride};
}

FrameWait wait_for_frame(PipewireCapture& capture, int32_t index, int timeout_ms, bool take) {
  LoopLock hold(capture);
  CaptureStream& s = *capture.streams[static_cast<size_t>(index)];
  wait_locked(capture, timeout_ms,
              [&] { return s.lost || capture.connection_lost || s.pending != nullptr; });
  if (s.lost || capture.connection_lost) {
    detach(s);
    return FrameWait::lost;
  }
  if (!s.pending) return FrameWait::none;
  if (take) {
    if (s.taken) capture.pw->pw_stream_queue_buffer(s.stream, s.taken);
    s.taken = s.pending;
    s.taken_offset = s.pending_offset;
    s.pending = nullptr;
  }
  return FrameWait::frame;
}

const uint8_t* lock_taken_frame(PipewireCapture& capture, int32_t index) {
  capture.pw->pw_thread_loop_lock(capture.loop);
  const CaptureStream& s = *capture.streams[static_cast<size_t>(index)];
  if (s.lost || capture.connection_lost || !s.taken) {
    capture.pw->pw_thread_loop_unlock(capture.loop);
    return nullptr;
  }
  return static_cast<const uint8_t*>(s.taken->buffer->datas[0].data) + s.taken_offset;
}

void unlock_frame(PipewireCapture& capture) {
  capture.pw->pw_thread_loop_unlock(capture.loop);
}

}  // namespace qc::wayland
