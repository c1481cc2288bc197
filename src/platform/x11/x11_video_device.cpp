// The video device on X11, its presenter: a window id of the display named by
// DISPLAY, a back buffer in system memory, presentation with MIT-SHM (or
// PutImage when the server lacks it), drawing the surfaces in system memory
// (platform/memory_surface.h) of the decoder service it is paired with. No call waits
// for the server longer than kDisplayTimeoutMs (display_wait.h); a display
// that did not answer in time loses the device for good.
#include "platform/x11/x11_video_device.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "convert/cpu_features.h"
#include "convert/threaded_scaler.h"
#include "platform/console_note.h"
#include "platform/memory_surface.h"
#include "platform/opaque_handles.h"
#include "platform/x11/display_wait.h"
#include "platform/x11/xcb_library.h"

namespace qc::x11 {

namespace {

using platform::as;
using platform::handle;
using Surface = platform::MemorySurface;
constexpr auto release_surface_object = platform::release_memory_surface;

struct Device {
  XcbLibrary* xcb = nullptr;
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  uint8_t depth = 0;
  Surface* back_buffer = nullptr;
  // The shared-memory segment the server has attached to the back buffer's
  // memory (see new_shared_back_buffer), or 0 for a plain one.
  xcb_shm_seg_t back_buffer_segment = 0;
  SwsContext* stretcher = nullptr;
  int stretcher_threads = 1;
  // The threaded stretch's frames, pointed at the surfaces for each call.
  BorrowingFrames stretch_frames;
  // The window's geometry, asked for when a scene begins and taken by its
  // present, so that its round trip overlaps the stretch.
  bool geometry_asked = false;
  bool unfinished = false;  // a put whose drawing nobody waited for yet
  xcb_get_geometry_cookie_t geometry_cookie{};
  // Staging of the presented pixels: a shared-memory segment when possible.
  bool shm_usable = false;
  xcb_shm_seg_t shm_segment = 0;
  uint8_t* shm_memory = nullptr;
  size_t shm_size = 0;
  std::vector<uint8_t> staging;
  std::vector<int32_t> column_index;
  std::vector<int32_t> column_weight;
};

// swscale's fast converters write rows in blocks of 16 pixels and take the
// stride as the room they have: a row with a whole block more gets every
// pixel written and nothing past it.
int back_buffer_stride(int width) {
  return ((width + 15) / 16 * 16 + 16) * 4;
}

Surface* new_back_buffer(int width, int height) {
  auto* s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  s->back_buffer = true;
  s->width = width;
  s->height = height;
  const int stride = back_buffer_stride(width);
  s->memory = static_cast<uint8_t*>(av_malloc(size_t(stride) * height + 64));
  if (!s->memory) {
    delete s;
    return nullptr;
  }
  s->planes[0] = s->memory;
  s->strides[0] = stride;
  return s;
}

// ---- Libraries ----

struct Libraries {
  std::unique_ptr<XcbLibrary> xcb;
};

VideoStatus load_libraries(VideoLibraries** libraries) {
  *libraries = nullptr;
  // The loader logs which library is missing and why.
  std::unique_ptr<XcbLibrary> xcb = load_xcb_library();
  if (!xcb) return VideoStatus::kLibraryMissing;
  auto* made = new (std::nothrow) Libraries{std::move(xcb)};
  if (!made) return VideoStatus::kLibraryMissing;
  *libraries = handle<VideoLibraries>(made);
  return VideoStatus::kOk;
}

void free_libraries(VideoLibraries* libraries) {
  delete as<Libraries>(libraries);
}

void drain_events(Device& d) {
  // Errors of unchecked requests (a window destroyed meanwhile, say) arrive
  // as events; nobody else reads this connection.
  while (xcb_generic_event_t* event = d.xcb->xcb_poll_for_event(d.connection)) std::free(event);
}

// A device whose display broke or stopped answering in time stays lost.
bool lost(const Device& d) {
  return d.xcb->xcb_connection_has_error(d.connection) != 0;
}

bool sync(Device& d) {
  const bool answered = sync_within(*d.xcb, d.connection);
  drain_events(d);
  return answered;
}

void drop_shm(Device& d) {
  if (!d.shm_memory) return;
  d.xcb->xcb_shm_detach(d.connection, d.shm_segment);
  // The memory goes once the server has let go of it, or has been given up.
  sync(d);
  shmdt(d.shm_memory);
  d.shm_memory = nullptr;
  d.shm_size = 0;
}

// The server lets go of the back buffer's segment; the memory itself goes
// with the last reference to the surface.
void drop_shared_back_buffer(Device& d) {
  if (!d.back_buffer_segment) return;
  d.xcb->xcb_shm_detach(d.connection, d.back_buffer_segment);
  sync(d);
  d.back_buffer_segment = 0;
}

void detach_memory(uint8_t* memory) {
  shmdt(memory);
}

// A back buffer in a segment the server has attached (its id in *segment_out),
// or null (no MIT-SHM, a remote server, no memory): the caller then makes a
// plain one.
Surface* new_shared_back_buffer(Device& d, int width, int height, xcb_shm_seg_t* segment_out) {
  if (!d.shm_usable) return nullptr;
  const int stride = back_buffer_stride(width);
  const size_t size = size_t(stride) * height + 64;
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* memory = shmat(id, nullptr, 0);
  bool attached = false;
  xcb_shm_seg_t segment = 0;
  if (memory != reinterpret_cast<void*>(-1)) {
    segment = d.xcb->xcb_generate_id(d.connection);
    attached = check_within(*d.xcb, d.connection,
                            d.xcb->xcb_shm_attach_checked(d.connection, segment, id, 0));
  }
  // Marked for removal once the server has it, so nothing outlives us.
  shmctl(id, IPC_RMID, nullptr);
  auto* s = attached ? new (std::nothrow) Surface : nullptr;
  if (!s) {
    if (attached) d.xcb->xcb_shm_detach(d.connection, segment);
    if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
    return nullptr;
  }
  s->back_buffer = true;
  s->free_memory = detach_memory;
  *segment_out = segment;
  s->width = width;
  s->height = height;
  s->memory = static_cast<uint8_t*>(memory);
  s->planes[0] = s->memory;
  s->strides[0] = stride;
  return s;
}

void release_device_object(Device* d) {
  if (!d) return;
  if (d->connection) {
    if (d->geometry_asked) d->xcb->xcb_discard_reply(d->connection, d->geometry_cookie.sequence);
    drop_shm(*d);
    drop_shared_back_buffer(*d);
    if (d->gc) d->xcb->xcb_free_gc(d->connection, d->gc);
    flush_within(*d->xcb, d->connection);
    d->xcb->xcb_disconnect(d->connection);
  }
  release_surface_object(d->back_buffer);
  sws_freeContext(d->stretcher);
  delete d;
}

bool pixmap_format_is_32_bits(const XcbLibrary& xcb, xcb_connection_t* connection, uint8_t depth) {
  const xcb_setup_t* setup = xcb.xcb_get_setup(connection);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  const xcb_format_t* formats = xcb.xcb_setup_pixmap_formats(setup);
  for (int i = 0; i < setup->pixmap_formats_len; ++i) {
    if (formats[i].depth == depth) return formats[i].bits_per_pixel == 32;
  }
  return false;
}

// The extension data was asked for (prefetched) and a later request
// answered, so looking it up does not wait.
bool shm_present(const XcbLibrary& xcb, xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* data = xcb.xcb_get_extension_data(connection, xcb.shm_id);
  if (!data || !data->present) return false;
  auto* reply = reply_within<xcb_shm_query_version_reply_t>(xcb, connection,
                                                            xcb.xcb_shm_query_version(connection));
  const bool ok = reply != nullptr;
  std::free(reply);
  return ok;
}

VideoStatus open_presenter(VideoLibraries* libraries, uint64_t window, uint32_t width,
                           uint32_t height, VideoPresenter** out) {
  *out = nullptr;
  // The display's one adapter.
  platform::console_note("Using HWAccel device 0");
  // Xlib would truncate a 64-bit handle to 32 bits; an X id has 29.
  if (!is_plausible_x_id(window)) return VideoStatus::kDeviceNotAvailable;
  XcbLibrary& xcb = *as<Libraries>(libraries)->xcb;
  auto* d = new (std::nothrow) Device;
  if (!d) return VideoStatus::kDeviceOutOfVideoMemory;
  d->xcb = &xcb;
  d->window = static_cast<xcb_window_t>(window);
  xcb_connection_t* connection = connect_to_display(xcb);
  if (!connection) {
    delete d;
    return VideoStatus::kDeviceNotAvailable;
  }
  d->connection = connection;
  SigpipeBlock block;
  // Asked now, answered with the rest: looked up later without a wait.
  xcb.xcb_prefetch_extension_data(connection, xcb.shm_id);
  xcb.xcb_prefetch_maximum_request_length(connection);

  // A handle that is not a window of this display fails its own request,
  // without any process-wide error handler.
  const auto attributes_cookie = xcb.xcb_get_window_attributes(connection, d->window);
  const auto geometry_cookie = xcb.xcb_get_geometry(connection, d->window);
  xcb_get_window_attributes_reply_t* attributes =
      reply_within<xcb_get_window_attributes_reply_t>(xcb, connection, attributes_cookie);
  const bool input_output = attributes && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
  std::free(attributes);
  xcb_get_geometry_reply_t* geometry =
      reply_within<xcb_get_geometry_reply_t>(xcb, connection, geometry_cookie);
  if (!input_output || !geometry) {
    std::free(geometry);
    release_device_object(d);
    return VideoStatus::kDeviceNotAvailable;
  }
  d->depth = geometry->depth;
  const int window_width = geometry->width;
  const int window_height = geometry->height;
  std::free(geometry);
  if ((d->depth != 24 && d->depth != 32) || !pixmap_format_is_32_bits(xcb, connection, d->depth)) {
    release_device_object(d);
    return VideoStatus::kDeviceNotAvailable;
  }

  // A presenter without a back-buffer size takes the window's.
  if (width == 0) width = window_width;
  if (height == 0) height = window_height;
  if (width > 16384 || height > 16384 ||
      !(d->back_buffer = new_back_buffer(int(width), int(height)))) {
    release_device_object(d);
    return VideoStatus::kDeviceOutOfVideoMemory;
  }

  d->gc = xcb.xcb_generate_id(connection);
  xcb.xcb_create_gc(connection, d->gc, d->window, 0, nullptr);
  d->shm_usable = shm_present(xcb, connection);
  if (!sync(*d)) {
    release_device_object(d);
    return VideoStatus::kDeviceNotAvailable;
  }
  xcb_shm_seg_t segment = 0;
  if (Surface* shared =
          new_shared_back_buffer(*d, d->back_buffer->width, d->back_buffer->height, &segment)) {
    release_surface_object(d->back_buffer);
    d->back_buffer = shared;
    d->back_buffer_segment = segment;
  } else if (lost(*d)) {
    release_device_object(d);
    return VideoStatus::kDeviceNotAvailable;
  }
  *out = handle<VideoPresenter>(d);
  return VideoStatus::kOk;
}

void close_presenter(VideoPresenter* presenter) {
  release_device_object(as<Device>(presenter));
}

// ---- Presentation ----

void clear(Device& d, uint32_t argb) {
  Surface* bb = d.back_buffer;
  auto* pixels = reinterpret_cast<uint32_t*>(bb->memory);
  std::fill(pixels, pixels + size_t(bb->strides[0] / 4) * bb->height, argb);
}

// The window's geometry is asked for as the drawing begins, so that its
// round trip overlaps the stretch.
void ask_geometry(Device& d) {
  if (d.geometry_asked || lost(d)) return;
  d.geometry_cookie = d.xcb->xcb_get_geometry(d.connection, d.window);
  d.geometry_asked = true;
  // As every write here: SIGPIPE held off, the wait for room bounded.
  flush_within(*d.xcb, d.connection);
}

// The stretch's scaler, kept while the sizes hold. Large pictures get a
// threaded one (one thread per 320 x 360 output pixels, at most 8), whose
// bytes are those of the single-thread one.
bool stretcher_for(Device& d, int width, int height, int to_width, int to_height) {
  const int64_t by_size = int64_t{to_width} * to_height / (320 * 360);
  const int threads = int(std::clamp<int64_t>(by_size, 1, std::min(8, usable_cores())));
  if (threads <= 1) {
    if (d.stretcher_threads > 1) {
      sws_freeContext(d.stretcher);
      d.stretcher = nullptr;
    }
    d.stretcher_threads = 1;
    d.stretcher =
        sws_getCachedContext(d.stretcher, width, height, AV_PIX_FMT_YUV420P, to_width, to_height,
                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    return d.stretcher != nullptr;
  }
  if (!make_borrowing_frames(d.stretch_frames)) return false;
  int64_t w = 0, h = 0, tw = 0, th = 0;
  if (d.stretcher && d.stretcher_threads == threads &&
      av_opt_get_int(d.stretcher, "srcw", 0, &w) >= 0 && w == width &&
      av_opt_get_int(d.stretcher, "srch", 0, &h) >= 0 && h == height &&
      av_opt_get_int(d.stretcher, "dstw", 0, &tw) >= 0 && tw == to_width &&
      av_opt_get_int(d.stretcher, "dsth", 0, &th) >= 0 && th == to_height) {
    return true;
  }
  sws_freeContext(d.stretcher);
  d.stretcher = make_threaded_scaler(width, height, AV_PIX_FMT_YUV420P, to_width, to_height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, threads);
  d.stretcher_threads = threads;
  return d.stretcher != nullptr;
}

bool stretch(Device& d, VideoSurface* source, const VideoRect& rect) {
  Surface* src = as<Surface>(source);
  Surface* dst = d.back_buffer;
  if (!src || !dst || src->back_buffer || !dst->back_buffer) return false;
  const int left = std::clamp(rect.left, 0, src->width) & ~1;
  const int top = std::clamp(rect.top, 0, src->height) & ~1;
  const int width = std::clamp(rect.right, 0, src->width) - left;
  const int height = std::clamp(rect.bottom, 0, src->height) - top;
  if (width <= 0 || height <= 0) return false;
  if (!stretcher_for(d, width, height, dst->width, dst->height)) return false;
  // swscale reads four plane pointers and strides on each side, whatever
  // the formats use.
  const uint8_t* planes[4] = {src->planes[0] + size_t(top) * src->strides[0] + left,
                              src->planes[1] + size_t(top / 2) * src->strides[1] + left / 2,
                              src->planes[2] + size_t(top / 2) * src->strides[2] + left / 2,
                              nullptr};
  const int in_strides[4] = {src->strides[0], src->strides[1], src->strides[2], 0};
  uint8_t* out[4] = {dst->memory, nullptr, nullptr, nullptr};
  const int out_stride[4] = {dst->strides[0], 0, 0, 0};
  if (d.stretcher_threads <= 1) {
    return sws_scale(d.stretcher, planes, in_strides, 0, height, out, out_stride) > 0;
  }
  return scale_planes(d.stretch_frames, d.stretcher,
                      {AV_PIX_FMT_YUV420P, width, height, planes, in_strides},
                      {AV_PIX_FMT_BGRA, dst->width, dst->height, out, out_stride}) >= 0;
}

void draw(VideoPresenter* presenter, VideoSurface* surface, const VideoRect& source) {
  Device& d = *as<Device>(presenter);
  ask_geometry(d);
  // The stretch covers the whole back buffer; only without it is it cleared.
  if (!surface || !stretch(d, surface, source)) clear(d, 0xFF000000u);
}

// Linear filtering of the back buffer onto the visible part [x0, x1) x
// [y0, y1) of a destination rectangle at (left, top) of size width x height.
void scale_linear(Device& d, const Surface& bb, int64_t left, int64_t top, int64_t width,
                  int64_t height, int x0, int y0, int x1, int y1, uint8_t* out) {
  const int columns = x1 - x0;
  d.column_index.resize(columns);
  d.column_weight.resize(columns);
  const auto position = [](int64_t offset, int64_t size, int source) {
    // Centre of the output pixel in source pixels, 8 fractional bits.
    int64_t p = ((2 * offset + 1) * source * 128) / size - 128;
    return std::clamp<int64_t>(p, 0, int64_t(source - 1) * 256);
  };
  for (int x = 0; x < columns; ++x) {
    const int64_t p = position(x0 + x - left, width, bb.width);
    d.column_index[x] = int32_t(p >> 8);
    d.column_weight[x] = int32_t(p & 255);
  }
  const int last_column = bb.width - 1;
  for (int y = y0; y < y1; ++y) {
    const int64_t p = position(y - top, height, bb.height);
    const int row = int(p >> 8);
    const int fy = int(p & 255);
    const uint8_t* r0 = bb.memory + size_t(row) * bb.strides[0];
    const uint8_t* r1 = bb.memory + size_t(std::min(row + 1, bb.height - 1)) * bb.strides[0];
    uint8_t* o = out + size_t(y - y0) * columns * 4;
    for (int x = 0; x < columns; ++x) {
      const int i = d.column_index[x];
      const int j = std::min(i + 1, last_column);
      const int fx = d.column_weight[x];
      for (int c = 0; c < 4; ++c) {
        const int top_value = r0[i * 4 + c] * (256 - fx) + r0[j * 4 + c] * fx;
        const int bottom_value = r1[i * 4 + c] * (256 - fx) + r1[j * 4 + c] * fx;
        o[x * 4 + c] = uint8_t((top_value * (256 - fy) + bottom_value * fy + 32768) >> 16);
      }
    }
  }
}

uint8_t* staging_memory(Device& d, size_t size) {
  if (d.shm_usable && d.shm_size < size) {
    drop_shm(d);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    void* memory = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    bool attached = false;
    if (memory != reinterpret_cast<void*>(-1)) {
      d.shm_segment = d.xcb->xcb_generate_id(d.connection);
      attached = check_within(*d.xcb, d.connection,
                              d.xcb->xcb_shm_attach_checked(d.connection, d.shm_segment, id, 0));
    }
    // Marked for removal once the server has it, so nothing outlives us.
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    if (attached) {
      d.shm_memory = static_cast<uint8_t*>(memory);
      d.shm_size = size;
    } else if (lost(d)) {
      shmdt(memory);
      return nullptr;
    } else {
      if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
      d.shm_usable = false;  // a remote server, say: PutImage from now on
    }
  }
  if (d.shm_usable) return d.shm_memory;
  if (d.staging.size() < size) d.staging.resize(size);
  return d.staging.data();
}

// The server starts on what was put at once; finish_present waits for it.
bool put_unfinished(Device& d) {
  d.unfinished = true;
  return flush_within(*d.xcb, d.connection);
}

// False when the server stopped reading in time.
bool put_image(Device& d, const uint8_t* pixels, int width, int height, int x, int y) {
  if (d.shm_usable) {
    d.xcb->xcb_shm_put_image(d.connection, d.window, d.gc, uint16_t(width), uint16_t(height), 0, 0,
                             uint16_t(width), uint16_t(height), int16_t(x), int16_t(y), d.depth,
                             XCB_IMAGE_FORMAT_Z_PIXMAP, 0, d.shm_segment, 0);
    return true;
  }
  // Bands that fit the server's request size and that the socket takes
  // without blocking: XCB writes a large request at once and would wait for
  // a server that stopped reading.
  constexpr size_t kBandBytes = 64 * 1024;
  const size_t max_bytes =
      std::min(size_t(d.xcb->xcb_get_maximum_request_length(d.connection)) * 4 - 64, kBandBytes);
  const int rows = std::max(1, int(max_bytes / (size_t(width) * 4)));
  const DisplayClock::time_point deadline = display_deadline();
  for (int row = 0; row < height; row += rows) {
    const int band = std::min(rows, height - row);
    if (!room_within(*d.xcb, d.connection, size_t(width) * band * 4 + 4096, deadline)) {
      return false;
    }
    d.xcb->xcb_put_image(d.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, d.window, d.gc, uint16_t(width),
                         uint16_t(band), int16_t(x), int16_t(y + row), 0, d.depth,
                         uint32_t(size_t(width) * band * 4), pixels + size_t(row) * width * 4);
  }
  return true;
}

// Draws the back buffer into the window; with `finish` false it leaves the
// wait for the server's drawing to finish_present.
bool present_into_window(VideoPresenter* presenter, const VideoRect& rect, bool finish) {
  Device& d = *as<Device>(presenter);
  const Surface& bb = *d.back_buffer;
  const int64_t width = int64_t(rect.right) - rect.left;
  const int64_t height = int64_t(rect.bottom) - rect.top;
  const bool asked = d.geometry_asked;
  d.geometry_asked = false;
  if (width <= 0 || height <= 0 || lost(d)) {
    if (asked) d.xcb->xcb_discard_reply(d.connection, d.geometry_cookie.sequence);
    return false;
  }
  SigpipeBlock block;
  auto* geometry = reply_within<xcb_get_geometry_reply_t>(
      *d.xcb, d.connection,
      asked ? d.geometry_cookie : d.xcb->xcb_get_geometry(d.connection, d.window));
  if (!geometry) {
    drain_events(d);
    return false;
  }
  // Only the part of the rectangle inside the window is drawn.
  const int x0 = int(std::max<int64_t>(rect.left, 0));
  const int y0 = int(std::max<int64_t>(rect.top, 0));
  const int x1 = int(std::min<int64_t>(rect.right, geometry->width));
  const int y1 = int(std::min<int64_t>(rect.bottom, geometry->height));
  std::free(geometry);
  if (x1 <= x0 || y1 <= y0) return true;
  const int columns = x1 - x0;
  const int rows = y1 - y0;
  if (width == bb.width && height == bb.height && d.back_buffer_segment) {
    // One to one from the shared back buffer: no copy on our side.
    d.xcb->xcb_shm_put_image(d.connection, d.window, d.gc, uint16_t(bb.strides[0] / 4),
                             uint16_t(bb.height), uint16_t(x0 - rect.left), uint16_t(y0 - rect.top),
                             uint16_t(columns), uint16_t(rows), int16_t(x0), int16_t(y0), d.depth,
                             XCB_IMAGE_FORMAT_Z_PIXMAP, 0, d.back_buffer_segment, 0);
    return finish ? sync(d) : put_unfinished(d);
  }
  uint8_t* out = staging_memory(d, size_t(columns) * rows * 4);
  if (!out) return false;
  if (width == bb.width && height == bb.height) {
    for (int y = 0; y < rows; ++y) {
      std::memcpy(
          out + size_t(y) * columns * 4,
          bb.memory + size_t(y0 - rect.top + y) * bb.strides[0] + size_t(x0 - rect.left) * 4,
          size_t(columns) * 4);
    }
  } else {
    scale_linear(d, bb, rect.left, rect.top, width, height, x0, y0, x1, y1, out);
  }
  if (!put_image(d, out, columns, rows, x0, y0)) return false;
  // The server has read the pixels once this (or finish_present) returns,
  // so the staging memory may be reused.
  return finish ? sync(d) : put_unfinished(d);
}

bool present(VideoPresenter* presenter, const VideoRect& rect) {
  return present_into_window(presenter, rect, true);
}

bool present_unfinished(VideoPresenter* presenter, const VideoRect& rect) {
  return present_into_window(presenter, rect, false);
}

bool finish_present(VideoPresenter* presenter) {
  Device& d = *as<Device>(presenter);
  if (!d.unfinished) return !lost(d);
  d.unfinished = false;
  SigpipeBlock block;
  return sync(d);
}

bool resize_back_buffer(VideoPresenter* presenter, uint32_t width, uint32_t height) {
  Device& d = *as<Device>(presenter);
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  if (d.back_buffer->width == int(width) && d.back_buffer->height == int(height)) return true;
  if (d.geometry_asked) {
    d.xcb->xcb_discard_reply(d.connection, d.geometry_cookie.sequence);
    d.geometry_asked = false;
  }
  xcb_shm_seg_t segment = 0;
  Surface* made = new_shared_back_buffer(d, int(width), int(height), &segment);
  if (!made && lost(d)) return false;
  if (!made) made = new_back_buffer(int(width), int(height));
  if (!made) return false;
  drop_shared_back_buffer(d);
  release_surface_object(d.back_buffer);
  d.back_buffer = made;
  d.back_buffer_segment = segment;
  return true;
}

bool presenter_lost(VideoPresenter* presenter) {
  return lost(*as<Device>(presenter));
}

}  // namespace

const PresenterApi& presenter() {
  static const PresenterApi api = {
      .name = "x11",
      .load_libraries = load_libraries,
      .free_libraries = free_libraries,
      .open = open_presenter,
      .close = close_presenter,
      .draw = draw,
      .present = present,
      .present_unfinished = present_unfinished,
      .finish_present = finish_present,
      .resize_back_buffer = resize_back_buffer,
      .lost = presenter_lost,
  };
  return api;
}

}  // namespace qc::x11
