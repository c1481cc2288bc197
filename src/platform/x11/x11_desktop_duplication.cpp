#include "platform/x11/x11_desktop_duplication.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/opaque_handles.h"
#include "platform/x11/display_wait.h"
#include "platform/x11/xcb_library.h"

namespace qc::x11 {

namespace {

using platform::DesktopRect;
using platform::DuplicationStatus;
using platform::MappedImage;
using platform::TextureSize;

struct Connection {
  std::unique_ptr<XcbLibrary> xcb;
  xcb_connection_t* c = nullptr;
  // What the server offers, learnt once per connection.
  bool has_shm = false;
  bool has_damage = false;
  uint8_t damage_event = 0;
  bool has_randr = false;           // 1.2: screen and CRTC notifications
  bool has_randr_monitors = false;  // 1.5: monitors
  uint8_t randr_event = 0;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (c) xcb->xcb_disconnect(c);
  }
  // A connection that broke, or that was given up when the server did not
  // answer in time, stays so.
  bool broken() const { return !c || xcb->xcb_connection_has_error(c) != 0; }
};
using ConnectionRef = std::shared_ptr<Connection>;

struct Factory {
  ConnectionRef connection;
};

struct Adapter {
  ConnectionRef connection;
  const xcb_screen_t* screen = nullptr;  // lives in the connection's setup
  std::vector<DesktopRect> monitors;
};

struct Output {
  ConnectionRef connection;
  const xcb_screen_t* screen = nullptr;
  DesktopRect rect;
};

struct Device {
  ConnectionRef connection;
  const xcb_screen_t* screen = nullptr;
};

// Where a capturer is in its birth. A RandR change the first picture already
// shows does not lose the capturer: one made before the first grab was sent
// (the notice RandR gives at once to a client that selects its events, say)
// or before the server handled that grab (an event carries the number of
// the last request of ours the server had begun). The first frame's reply
// has been read by the next acquire, so every event read after that
// acquire's first look at the queue is a change after the first picture.
enum class Birth { unborn, first_grab_sent, born };

// The duplication also stands for the acquired frame: its desktop resource
// and desktop texture are the duplication itself, with nothing to release.
struct Duplication {
  ConnectionRef connection;
  xcb_window_t root = 0;
  DesktopRect rect;
  xcb_damage_damage_t damage = 0;
  uint32_t subtract_sequence = 0;
  bool subtracted = false;
  bool first = true;
  bool dirty = false;
  bool lost = false;
  Birth birth = Birth::unborn;
  uint32_t first_grab_sequence = 0;
};

enum class PendingGrab { none, shm, plain };

// The staging surface is the staging texture itself.
struct Staging {
  ConnectionRef connection;
  TextureSize size;
  int32_t row_pitch = 0;
  bool shm = false;
  xcb_shm_seg_t segment = 0;
  uint8_t* shm_bits = nullptr;
  PendingGrab pending = PendingGrab::none;
  unsigned int pending_sequence = 0;
  xcb_get_image_reply_t* plain_reply = nullptr;  // mapped while held
};

using platform::as;

template <typename Handle, typename Object>
DuplicationStatus hand_out(std::unique_ptr<Object> object, Handle** out) {
  *out = reinterpret_cast<Handle*>(object.release());
  return DuplicationStatus::ok;
}

// The operations never throw: running out of memory is a failure like any.
template <typename Operation>
DuplicationStatus without_throwing(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return DuplicationStatus::failed;
  }
}

const xcb_query_extension_reply_t* extension(const Connection& connection, xcb_extension_t* id) {
  const xcb_query_extension_reply_t* data =
      connection.xcb->xcb_get_extension_data(connection.c, id);
  return data && data->present ? data : nullptr;
}

// False when the server did not answer in time.
bool learn_extensions(Connection& connection) {
  const XcbLibrary& xcb = *connection.xcb;
  xcb_connection_t* c = connection.c;
  // All three questions at once; once a later request is answered, the
  // extension data is there without waiting.
  xcb.xcb_prefetch_extension_data(c, xcb.shm_id);
  xcb.xcb_prefetch_extension_data(c, xcb.damage_id);
  xcb.xcb_prefetch_extension_data(c, xcb.randr_id);
  if (!sync_within(xcb, c)) return false;
  if (extension(connection, xcb.shm_id)) {
    auto* reply = reply_within<xcb_shm_query_version_reply_t>(xcb, c, xcb.xcb_shm_query_version(c));
    connection.has_shm = reply != nullptr;
    free(reply);
  }
  if (const auto* data = extension(connection, xcb.damage_id)) {
    // The server refuses Damage requests until the version is agreed.
    auto* reply = reply_within<xcb_damage_query_version_reply_t>(
        xcb, c,
        xcb.xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION));
    connection.has_damage = reply != nullptr;
    connection.damage_event = data->first_event;
    free(reply);
  }
  if (const auto* data = extension(connection, xcb.randr_id)) {
    auto* reply =
        reply_within<xcb_randr_query_version_reply_t>(xcb, c, xcb.xcb_randr_query_version(c, 1, 5));
    if (reply) {
      const uint32_t version = reply->major_version * 100 + reply->minor_version;
      connection.has_randr = version >= 102;
      connection.has_randr_monitors = version >= 105;
    }
    connection.randr_event = data->first_event;
    free(reply);
  }
  return !connection.broken();
}

const xcb_screen_t* screen_at(const Connection& connection, int32_t index) {
  const XcbLibrary& xcb = *connection.xcb;
  const xcb_setup_t* setup = xcb.xcb_get_setup(connection.c);
  if (index < 0 || index >= xcb.xcb_setup_roots_length(setup)) return nullptr;
  xcb_screen_iterator_t it = xcb.xcb_setup_roots_iterator(setup);
  for (int32_t i = 0; i < index; ++i) xcb.xcb_screen_next(&it);
  return it.data;
}

// The screen's RandR monitors, clipped to the screen; the whole screen where
// there are none.
std::vector<DesktopRect> screen_monitors(const Connection& connection, const xcb_screen_t* screen) {
  const DesktopRect whole{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  std::vector<DesktopRect> monitors;
  if (connection.has_randr_monitors) {
    const XcbLibrary& xcb = *connection.xcb;
    auto* reply = reply_within<xcb_randr_get_monitors_reply_t>(
        xcb, connection.c, xcb.xcb_randr_get_monitors(connection.c, screen->root, 1));
    if (reply) {
      for (auto it = xcb.xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
           xcb.xcb_randr_monitor_info_next(&it)) {
        const DesktopRect rect{std::max<int32_t>(it.data->x, whole.left),
                               std::max<int32_t>(it.data->y, whole.top),
                               std::min<int32_t>(it.data->x + it.data->width, whole.right),
                               std::min<int32_t>(it.data->y + it.data->height, whole.bottom)};
        if (rect.right > rect.left && rect.bottom > rect.top) monitors.push_back(rect);
      }
      free(reply);
    }
  }
  if (monitors.empty()) monitors.push_back(whole);
  return monitors;
}

// Bytes per line of a Z-pixmap image of the screen's depth; 0 unless its
// pixels are 32 bits.
int32_t zpixmap_row_pitch(const Connection& connection, const xcb_screen_t* screen, int32_t width) {
  const XcbLibrary& xcb = *connection.xcb;
  const xcb_setup_t* setup = xcb.xcb_get_setup(connection.c);
  const xcb_format_t* formats = xcb.xcb_setup_pixmap_formats(setup);
  const int count = xcb.xcb_setup_pixmap_formats_length(setup);
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth != screen->root_depth) continue;
    if (formats[i].bits_per_pixel != 32 || formats[i].scanline_pad % 8 != 0) return 0;
    const int64_t pad = formats[i].scanline_pad;
    const int64_t bits = (int64_t{width} * 32 + pad - 1) / pad * pad;
    return static_cast<int32_t>(bits / 8);
  }
  return 0;
}

// True when the root window's pixels lie in memory as B, G, R and a fourth
// byte: 32 bits per pixel, least significant byte first, red in bits 16-23.
bool root_is_bgrx(const Connection& connection, const xcb_screen_t* screen) {
  const XcbLibrary& xcb = *connection.xcb;
  const xcb_setup_t* setup = xcb.xcb_get_setup(connection.c);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  if (zpixmap_row_pitch(connection, screen, 1) == 0) return false;
  // The screen's depths follow it in the setup, as the core library's own
  // depth iterator finds them.
  xcb_depth_iterator_t depths{reinterpret_cast<xcb_depth_t*>(const_cast<xcb_screen_t*>(screen) + 1),
                              screen->allowed_depths_len, 0};
  for (; depths.rem; xcb.xcb_depth_next(&depths)) {
    const xcb_visualtype_t* visuals = xcb.xcb_depth_visuals(depths.data);
    const int count = xcb.xcb_depth_visuals_length(depths.data);
    for (int i = 0; i < count; ++i) {
      if (visuals[i].visual_id != screen->root_visual) continue;
      return visuals[i].red_mask == 0xff0000 && visuals[i].green_mask == 0xff00 &&
             visuals[i].blue_mask == 0xff;
    }
  }
  return false;
}

// ---- Listing ---------------------------------------------------------------

DuplicationStatus create_factory(void*, platform::DuplicationFactory** out) {
  return without_throwing([&] {
    auto connection = std::make_shared<Connection>();
    connection->xcb = load_xcb_library();
    if (!connection->xcb) return DuplicationStatus::failed;
    connection->c = connect_to_display(*connection->xcb);
    if (!connection->c || !learn_extensions(*connection)) return DuplicationStatus::failed;
    return hand_out(std::make_unique<Factory>(Factory{std::move(connection)}), out);
  });
}

void release_factory(platform::DuplicationFactory* factory) {
  delete as<Factory>(factory);
}

DuplicationStatus enum_adapter(platform::DuplicationFactory* handle, int32_t index,
                               platform::DuplicationAdapter** out) {
  return without_throwing([&] {
    const ConnectionRef& connection = as<Factory>(handle)->connection;
    if (connection->broken()) return DuplicationStatus::failed;
    const xcb_screen_t* screen = screen_at(*connection, index);
    if (!screen) return DuplicationStatus::not_found;
    auto adapter = std::make_unique<Adapter>();
    adapter->connection = connection;
    adapter->screen = screen;
    adapter->monitors = screen_monitors(*connection, screen);
    if (connection->broken()) return DuplicationStatus::failed;
    return hand_out(std::move(adapter), out);
  });
}

DuplicationStatus read_adapter_description(platform::DuplicationAdapter* handle) {
  return as<Adapter>(handle)->connection->broken() ? DuplicationStatus::failed
                                                   : DuplicationStatus::ok;
}

void release_adapter(platform::DuplicationAdapter* adapter) {
  delete as<Adapter>(adapter);
}

DuplicationStatus enum_output(platform::DuplicationAdapter* handle, int32_t index,
                              platform::DuplicationOutput** out) {
  return without_throwing([&] {
    const Adapter& adapter = *as<Adapter>(handle);
    if (index < 0 || static_cast<std::size_t>(index) >= adapter.monitors.size()) {
      return DuplicationStatus::not_found;
    }
    return hand_out(
        std::make_unique<Output>(Output{adapter.connection, adapter.screen,
                                        adapter.monitors[static_cast<std::size_t>(index)]}),
        out);
  });
}

DuplicationStatus read_output_desktop_rect(platform::DuplicationOutput* handle, DesktopRect* rect) {
  *rect = as<Output>(handle)->rect;
  return DuplicationStatus::ok;
}

void release_output(platform::DuplicationOutput* output) {
  delete as<Output>(output);
}

// ---- Device and duplication ---------------------------------------------------

DuplicationStatus create_device(platform::DuplicationAdapter* handle,
                                platform::DuplicationDevice** out) {
  return without_throwing([&] {
    const Adapter& adapter = *as<Adapter>(handle);
    if (adapter.connection->broken()) return DuplicationStatus::failed;
    return hand_out(std::make_unique<Device>(Device{adapter.connection, adapter.screen}), out);
  });
}

DuplicationStatus query_device_adapter(platform::DuplicationDevice* handle) {
  return as<Device>(handle)->connection->broken() ? DuplicationStatus::failed
                                                  : DuplicationStatus::ok;
}

void release_device(platform::DuplicationDevice* device) {
  delete as<Device>(device);
}

DuplicationStatus duplicate_output(platform::DuplicationOutput* output_handle,
                                   platform::DuplicationDevice*,
                                   platform::OutputDuplication** out) {
  return without_throwing([&] {
    const Output& output = *as<Output>(output_handle);
    Connection& connection = *output.connection;
    const XcbLibrary& xcb = *connection.xcb;
    xcb_connection_t* c = connection.c;
    // Without Damage no frame could ever be told new; without the B, G, R
    // layout the picture would need converting.
    if (connection.broken() || !connection.has_damage || !root_is_bgrx(connection, output.screen)) {
      return DuplicationStatus::failed;
    }
    auto duplication = std::make_unique<Duplication>();
    duplication->connection = output.connection;
    duplication->root = output.screen->root;
    duplication->rect = output.rect;
    if (connection.has_randr) {
      xcb.xcb_randr_select_input(
          c, duplication->root,
          XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    // One event whenever the root's damage goes from empty to not empty.
    duplication->damage = xcb.xcb_generate_id(c);
    if (!check_within(xcb, c,
                      xcb.xcb_damage_create_checked(c, duplication->damage, duplication->root,
                                                    XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY))) {
      return DuplicationStatus::failed;
    }
    return hand_out(std::move(duplication), out);
  });
}

void release_duplication(platform::OutputDuplication* handle) {
  std::unique_ptr<Duplication> duplication(as<Duplication>(handle));
  const Connection& connection = *duplication->connection;
  if (connection.broken()) return;
  const XcbLibrary& xcb = *connection.xcb;
  xcb.xcb_damage_destroy(connection.c, duplication->damage);
  if (connection.has_randr) xcb.xcb_randr_select_input(connection.c, duplication->root, 0);
  flush_within(xcb, connection.c);
}

// ---- Frames ---------------------------------------------------------------------

void note_mode_change(Duplication& duplication, uint16_t sequence) {
  if (duplication.birth == Birth::unborn) return;
  const auto since_first_grab = static_cast<int16_t>(
      static_cast<uint16_t>(sequence - static_cast<uint16_t>(duplication.first_grab_sequence)));
  if (duplication.birth == Birth::first_grab_sent && since_first_grab < 0) return;
  duplication.lost = true;
}

void note_event(Duplication& duplication, const xcb_generic_event_t* event) {
  const Connection& connection = *duplication.connection;
  const uint8_t type = event->response_type & 0x7f;
  if (type == connection.damage_event + XCB_DAMAGE_NOTIFY) {
    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
    if (notify->damage != duplication.damage) return;
    // An event carries the number of the last request of ours the server
    // had begun; one sent before the last subtraction is in the last frame.
    const auto since_subtract = static_cast<int16_t>(static_cast<uint16_t>(
        notify->sequence - static_cast<uint16_t>(duplication.subtract_sequence)));
    if (duplication.subtracted && since_subtract < 0) return;
    duplication.dirty = true;
  } else if (connection.has_randr &&
             type == connection.randr_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
    note_mode_change(duplication, event->sequence);
  } else if (connection.has_randr && type == connection.randr_event + XCB_RANDR_NOTIFY) {
    const auto* notify = reinterpret_cast<const xcb_randr_notify_event_t*>(event);
    if (notify->subCode == XCB_RANDR_NOTIFY_CRTC_CHANGE) {
      note_mode_change(duplication, event->sequence);
    }
  }
}

DuplicationStatus acquire_next_frame(platform::OutputDuplication* handle, int32_t timeout_ms,
                                     platform::DesktopResource** resource) {
  Duplication& duplication = *as<Duplication>(handle);
  const Connection& connection = *duplication.connection;
  const XcbLibrary& xcb = *connection.xcb;
  xcb_connection_t* c = connection.c;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Events already read arrive first, then whatever the socket holds.
    while (xcb_generic_event_t* event = xcb.xcb_poll_for_event(c)) {
      note_event(duplication, event);
      free(event);
    }
    if (duplication.birth == Birth::first_grab_sent) duplication.birth = Birth::born;
    if (connection.broken()) return DuplicationStatus::failed;
    if (duplication.lost) return DuplicationStatus::access_lost;
    if (duplication.first || duplication.dirty) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return DuplicationStatus::wait_timeout;
    pollfd readable{xcb.xcb_get_file_descriptor(c), POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      return DuplicationStatus::failed;
    }
  }
  duplication.first = false;
  duplication.dirty = false;
  // Emptied before the grab: the grab's reply orders the two, so a change
  // after the subtraction is either in the picture or reported again.
  duplication.subtract_sequence =
      xcb.xcb_damage_subtract(c, duplication.damage, XCB_NONE, XCB_NONE).sequence;
  duplication.subtracted = true;
  *resource = as<platform::DesktopResource>(&duplication);
  return DuplicationStatus::ok;
}

void release_frame(platform::OutputDuplication*) {}

void release_desktop_resource(platform::DesktopResource*) {}

DuplicationStatus query_desktop_texture(platform::DesktopResource* resource,
                                        platform::DesktopTexture** texture, TextureSize* size) {
  const Duplication& duplication = *as<Duplication>(resource);
  *texture = as<platform::DesktopTexture>(resource);
  *size = {duplication.rect.right - duplication.rect.left,
           duplication.rect.bottom - duplication.rect.top};
  return DuplicationStatus::ok;
}

void release_desktop_texture(platform::DesktopTexture*) {}

// ---- Staging ---------------------------------------------------------------------

void drop_pending(Staging& staging) {
  if (staging.pending != PendingGrab::none && !staging.connection->broken()) {
    staging.connection->xcb->xcb_discard_reply(staging.connection->c, staging.pending_sequence);
  }
  staging.pending = PendingGrab::none;
}

void free_plain_reply(Staging& staging) {
  free(staging.plain_reply);
  staging.plain_reply = nullptr;
}

// Attaches a shared memory segment the server writes the image into; false
// leaves the staging without one.
bool attach_shared_memory(Staging& staging) {
  const Connection& connection = *staging.connection;
  const std::size_t bytes = static_cast<std::size_t>(staging.row_pitch) * staging.size.height;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* bits = shmat(id, nullptr, 0);
  if (bits == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const XcbLibrary& xcb = *connection.xcb;
  const xcb_shm_seg_t segment = xcb.xcb_generate_id(connection.c);
  const bool attached =
      check_within(xcb, connection.c, xcb.xcb_shm_attach_checked(connection.c, segment, id, 0));
  // Once both sides are attached (or the server has refused or is away), the
  // segment may go: it lasts until the last detach, and no crash leaves it
  // behind.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(bits);
    return false;
  }
  staging.shm = true;
  staging.segment = segment;
  staging.shm_bits = static_cast<uint8_t*>(bits);
  return true;
}

DuplicationStatus create_staging_texture(platform::DuplicationDevice* device_handle,
                                         TextureSize size, platform::StagingTexture** out) {
  return without_throwing([&] {
    const Device& device = *as<Device>(device_handle);
    if (device.connection->broken() || size.width <= 0 || size.height <= 0) {
      return DuplicationStatus::failed;
    }
    auto staging = std::make_unique<Staging>();
    staging->connection = device.connection;
    staging->size = size;
    staging->row_pitch = zpixmap_row_pitch(*device.connection, device.screen, size.width);
    if (staging->row_pitch == 0) return DuplicationStatus::failed;
    // A server on another machine cannot attach our memory: plain replies then.
    if (device.connection->has_shm) attach_shared_memory(*staging);
    if (device.connection->broken()) return DuplicationStatus::failed;
    return hand_out(std::move(staging), out);
  });
}

void release_staging_texture(platform::StagingTexture* handle) {
  std::unique_ptr<Staging> staging(as<Staging>(handle));
  drop_pending(*staging);
  free_plain_reply(*staging);
  if (staging->shm) {
    const Connection& connection = *staging->connection;
    if (!connection.broken()) {
      connection.xcb->xcb_shm_detach(connection.c, staging->segment);
      flush_within(*connection.xcb, connection.c);
    }
    shmdt(staging->shm_bits);
  }
}

void copy_to_staging(platform::DuplicationDevice*, platform::DesktopTexture* source,
                     platform::StagingTexture* handle) {
  Duplication& duplication = *as<Duplication>(source);
  Staging& staging = *as<Staging>(handle);
  const Connection& connection = *staging.connection;
  const XcbLibrary& xcb = *connection.xcb;
  drop_pending(staging);
  const auto x = static_cast<int16_t>(duplication.rect.left);
  const auto y = static_cast<int16_t>(duplication.rect.top);
  const auto width = static_cast<uint16_t>(
      std::min(staging.size.width, duplication.rect.right - duplication.rect.left));
  const auto height = static_cast<uint16_t>(
      std::min(staging.size.height, duplication.rect.bottom - duplication.rect.top));
  if (staging.shm) {
    staging.pending_sequence =
        xcb.xcb_shm_get_image(connection.c, duplication.root, x, y, width, height, ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, staging.segment, 0)
            .sequence;
    staging.pending = PendingGrab::shm;
  } else {
    staging.pending_sequence = xcb.xcb_get_image(connection.c, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                 duplication.root, x, y, width, height, ~0u)
                                   .sequence;
    staging.pending = PendingGrab::plain;
  }
  if (duplication.birth == Birth::unborn) {
    duplication.birth = Birth::first_grab_sent;
    duplication.first_grab_sequence = staging.pending_sequence;
  }
}

DuplicationStatus query_staging_surface(platform::StagingTexture* staging,
                                        platform::StagingSurface** surface) {
  *surface = as<platform::StagingSurface>(staging);
  return DuplicationStatus::ok;
}

void release_staging_surface(platform::StagingSurface*) {}

// Waits for the grab that copy_to_staging sent.
DuplicationStatus map_staging_surface(platform::StagingSurface* handle, MappedImage* image) {
  Staging& staging = *as<Staging>(handle);
  const Connection& connection = *staging.connection;
  const XcbLibrary& xcb = *connection.xcb;
  const PendingGrab pending = staging.pending;
  staging.pending = PendingGrab::none;
  xcb_generic_error_t* error = nullptr;
  if (pending == PendingGrab::shm) {
    auto* reply = reply_within<xcb_shm_get_image_reply_t>(
        xcb, connection.c, xcb_shm_get_image_cookie_t{staging.pending_sequence}, &error);
    free(reply);
    if (!reply || error) {
      free(error);
      return DuplicationStatus::failed;
    }
    *image = {staging.shm_bits, staging.row_pitch};
    return DuplicationStatus::ok;
  }
  if (pending == PendingGrab::plain) {
    free_plain_reply(staging);
    staging.plain_reply = reply_within<xcb_get_image_reply_t>(
        xcb, connection.c, xcb_get_image_cookie_t{staging.pending_sequence}, &error);
    free(error);
    const int64_t bytes = int64_t{staging.row_pitch} * staging.size.height;
    if (!staging.plain_reply || xcb.xcb_get_image_data_length(staging.plain_reply) < bytes) {
      free_plain_reply(staging);
      return DuplicationStatus::failed;
    }
    *image = {xcb.xcb_get_image_data(staging.plain_reply), staging.row_pitch};
    return DuplicationStatus::ok;
  }
  // Nothing copied since the last map: the last picture.
  if (staging.shm) {
    *image = {staging.shm_bits, staging.row_pitch};
    return DuplicationStatus::ok;
  }
  return DuplicationStatus::failed;
}

void unmap_staging_surface(platform::StagingSurface* handle) {
  free_plain_reply(*as<Staging>(handle));
}

}  // namespace

const platform::DesktopDuplicationBackend& desktop_duplication() {
  static const platform::DesktopDuplicationBackend backend = {
      nullptr,
      create_factory,
      release_factory,
      enum_adapter,
      read_adapter_description,
      release_adapter,
      enum_output,
      read_output_desktop_rect,
      release_output,
      create_device,
      query_device_adapter,
      release_device,
      duplicate_output,
      release_duplication,
      acquire_next_frame,
      release_frame,
      release_desktop_resource,
      query_desktop_texture,
      release_desktop_texture,
      create_staging_texture,
      release_staging_texture,
      copy_to_staging,
      query_staging_surface,
      release_staging_surface,
      map_staging_surface,
      unmap_staging_surface,
  };
  return backend;
}

}  // namespace qc::x11
