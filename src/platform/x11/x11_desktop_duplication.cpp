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

// One output of the listing; its screen lives in the connection's setup.
struct ListedOutput {
  const xcb_screen_t* screen = nullptr;
  DesktopRect rect;
};

struct Listing {
  ConnectionRef connection;
  std::vector<ListedOutput> outputs;
};

// Where a duplicator is in its birth. A RandR change the first picture
// already shows does not lose the duplicator: one made before the first grab
// was sent (the notice RandR gives at once to a client that selects its
// events, say) or before the server handled that grab (an event carries the
// number of the last request of ours the server had begun). The first
// grab's reply has been read before the next acquire, so every event read
// after that acquire's first look at the queue is a change after the first
// picture.
enum class Birth { unborn, first_grab_sent, born };

struct Duplicator {
  ConnectionRef connection;
  xcb_window_t root = 0;
  DesktopRect rect;
  int32_t width = 0, height = 0;
  // Damage of the root since the last picture.
  xcb_damage_damage_t damage = 0;
  uint32_t subtract_sequence = 0;
  bool subtracted = false;
  bool first = true;
  bool dirty = false;
  bool lost = false;
  Birth birth = Birth::unborn;
  uint32_t first_grab_sequence = 0;
  // The last picture: in an MIT-SHM segment the server writes into, or a
  // plain GetImage reply where shared memory cannot be attached.
  int32_t row_pitch = 0;
  bool shm = false;
  xcb_shm_seg_t segment = 0;
  uint8_t* shm_bits = nullptr;
  bool shm_picture = false;
  xcb_get_image_reply_t* plain_reply = nullptr;
};

using platform::as;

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

DuplicationStatus list_outputs(void*, platform::OutputListing** out,
                               std::vector<DesktopRect>* rects) {
  return platform::without_throwing([&] {
    auto connection = std::make_shared<Connection>();
    connection->xcb = load_xcb_library();
    if (!connection->xcb) return DuplicationStatus::failed;
    connection->c = connect_to_display(*connection->xcb);
    if (!connection->c || !learn_extensions(*connection)) return DuplicationStatus::failed;
    auto listing = std::make_unique<Listing>();
    listing->connection = connection;
    for (int32_t index = 0; const xcb_screen_t* screen = screen_at(*connection, index); ++index) {
      for (const DesktopRect& rect : screen_monitors(*connection, screen)) {
        listing->outputs.push_back({screen, rect});
      }
    }
    if (connection->broken()) return DuplicationStatus::failed;
    for (const ListedOutput& output : listing->outputs) rects->push_back(output.rect);
    *out = platform::handle<platform::OutputListing>(listing.release());
    return DuplicationStatus::ok;
  });
}

void release_outputs(platform::OutputListing* listing) {
  delete as<Listing>(listing);
}

// ---- The duplicator -------------------------------------------------------------

// Attaches a shared memory segment the server writes the picture into; false
// leaves the duplicator without one.
bool attach_shared_memory(Duplicator& duplicator) {
  const Connection& connection = *duplicator.connection;
  const std::size_t bytes = static_cast<std::size_t>(duplicator.row_pitch) * duplicator.height;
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
  duplicator.shm = true;
  duplicator.segment = segment;
  duplicator.shm_bits = static_cast<uint8_t*>(bits);
  return true;
}

void free_plain_reply(Duplicator& duplicator) {
  free(duplicator.plain_reply);
  duplicator.plain_reply = nullptr;
}

void close_duplicator(platform::Duplicator* handle) {
  std::unique_ptr<Duplicator> duplicator(as<Duplicator>(handle));
  free_plain_reply(*duplicator);
  const Connection& connection = *duplicator->connection;
  const bool talk = !connection.broken();
  const XcbLibrary& xcb = *connection.xcb;
  if (talk && duplicator->damage) xcb.xcb_damage_destroy(connection.c, duplicator->damage);
  if (talk && connection.has_randr) xcb.xcb_randr_select_input(connection.c, duplicator->root, 0);
  if (duplicator->shm) {
    if (talk) xcb.xcb_shm_detach(connection.c, duplicator->segment);
    shmdt(duplicator->shm_bits);
  }
  if (talk) flush_within(xcb, connection.c);
}

DuplicationStatus open_output(platform::OutputListing* listing_handle, int32_t index,
                              platform::Duplicator** out, int32_t* row_pitch) {
  return platform::without_throwing([&] {
    const Listing& listing = *as<Listing>(listing_handle);
    const ListedOutput& output = listing.outputs.at(static_cast<std::size_t>(index));
    Connection& connection = *listing.connection;
    const XcbLibrary& xcb = *connection.xcb;
    xcb_connection_t* c = connection.c;
    // Without Damage no picture could ever be told new; without the B, G, R
    // layout the picture would need converting.
    if (connection.broken() || !connection.has_damage || !root_is_bgrx(connection, output.screen)) {
      return DuplicationStatus::failed;
    }
    std::unique_ptr<platform::Duplicator, decltype(&close_duplicator)> duplicator(
        nullptr, &close_duplicator);
    {
      auto made = std::make_unique<Duplicator>();
      made->connection = listing.connection;
      made->root = output.screen->root;
      made->rect = output.rect;
      made->width = output.rect.right - output.rect.left;
      made->height = output.rect.bottom - output.rect.top;
      made->row_pitch = zpixmap_row_pitch(connection, output.screen, made->width);
      duplicator.reset(platform::handle<platform::Duplicator>(made.release()));
    }
    Duplicator& d = *as<Duplicator>(duplicator.get());
    if (d.row_pitch == 0 || d.width <= 0 || d.height <= 0) return DuplicationStatus::failed;
    if (connection.has_randr) {
      xcb.xcb_randr_select_input(
          c, d.root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    // One event whenever the root's damage goes from empty to not empty.
    const xcb_damage_damage_t damage = xcb.xcb_generate_id(c);
    if (!check_within(
            xcb, c,
            xcb.xcb_damage_create_checked(c, damage, d.root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY))) {
      return DuplicationStatus::failed;
    }
    d.damage = damage;
    // A server on another machine cannot attach our memory: plain replies then.
    if (connection.has_shm) attach_shared_memory(d);
    if (connection.broken()) return DuplicationStatus::failed;
    *row_pitch = d.row_pitch;
    *out = duplicator.release();
    return DuplicationStatus::ok;
  });
}

// ---- Pictures -------------------------------------------------------------------

void note_mode_change(Duplicator& duplicator, uint16_t sequence) {
  if (duplicator.birth == Birth::unborn) return;
  const auto since_first_grab = static_cast<int16_t>(
      static_cast<uint16_t>(sequence - static_cast<uint16_t>(duplicator.first_grab_sequence)));
  if (duplicator.birth == Birth::first_grab_sent && since_first_grab < 0) return;
  duplicator.lost = true;
}

void note_event(Duplicator& duplicator, const xcb_generic_event_t* event) {
  const Connection& connection = *duplicator.connection;
  const uint8_t type = event->response_type & 0x7f;
  if (type == connection.damage_event + XCB_DAMAGE_NOTIFY) {
    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
    if (notify->damage != duplicator.damage) return;
    // An event carries the number of the last request of ours the server
    // had begun; one sent before the last subtraction is in the last frame.
    const auto since_subtract = static_cast<int16_t>(static_cast<uint16_t>(
        notify->sequence - static_cast<uint16_t>(duplicator.subtract_sequence)));
    if (duplicator.subtracted && since_subtract < 0) return;
    duplicator.dirty = true;
  } else if (connection.has_randr &&
             type == connection.randr_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
    note_mode_change(duplicator, event->sequence);
  } else if (connection.has_randr && type == connection.randr_event + XCB_RANDR_NOTIFY) {
    const auto* notify = reinterpret_cast<const xcb_randr_notify_event_t*>(event);
    if (notify->subCode == XCB_RANDR_NOTIFY_CRTC_CHANGE) {
      note_mode_change(duplicator, event->sequence);
    }
  }
}

// Grabs the duplicator's rectangle of the root and waits for the server's copy.
DuplicationStatus grab(Duplicator& duplicator) {
  const Connection& connection = *duplicator.connection;
  const XcbLibrary& xcb = *connection.xcb;
  xcb_connection_t* c = connection.c;
  const auto x = static_cast<int16_t>(duplicator.rect.left);
  const auto y = static_cast<int16_t>(duplicator.rect.top);
  const auto width = static_cast<uint16_t>(duplicator.width);
  const auto height = static_cast<uint16_t>(duplicator.height);
  unsigned int sequence = 0;
  if (duplicator.shm) {
    sequence = xcb.xcb_shm_get_image(c, duplicator.root, x, y, width, height, ~0u,
                                     XCB_IMAGE_FORMAT_Z_PIXMAP, duplicator.segment, 0)
                   .sequence;
  } else {
    sequence =
        xcb.xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, duplicator.root, x, y, width, height, ~0u)
            .sequence;
  }
  if (duplicator.birth == Birth::unborn) {
    duplicator.birth = Birth::first_grab_sent;
    duplicator.first_grab_sequence = sequence;
  }
  xcb_generic_error_t* error = nullptr;
  if (duplicator.shm) {
    duplicator.shm_picture = false;
    auto* reply = reply_within<xcb_shm_get_image_reply_t>(
        xcb, c, xcb_shm_get_image_cookie_t{sequence}, &error);
    free(reply);
    if (!reply || error) {
      free(error);
      return DuplicationStatus::failed;
    }
    duplicator.shm_picture = true;
    return DuplicationStatus::ok;
  }
  free_plain_reply(duplicator);
  duplicator.plain_reply =
      reply_within<xcb_get_image_reply_t>(xcb, c, xcb_get_image_cookie_t{sequence}, &error);
  free(error);
  const int64_t bytes = int64_t{duplicator.row_pitch} * duplicator.height;
  if (!duplicator.plain_reply || xcb.xcb_get_image_data_length(duplicator.plain_reply) < bytes) {
    free_plain_reply(duplicator);
    return DuplicationStatus::failed;
  }
  return DuplicationStatus::ok;
}

DuplicationStatus acquire_picture(platform::Duplicator* handle, int32_t timeout_ms) {
  Duplicator& duplicator = *as<Duplicator>(handle);
  const Connection& connection = *duplicator.connection;
  const XcbLibrary& xcb = *connection.xcb;
  xcb_connection_t* c = connection.c;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Events already read arrive first, then whatever the socket holds.
    while (xcb_generic_event_t* event = xcb.xcb_poll_for_event(c)) {
      note_event(duplicator, event);
      free(event);
    }
    if (duplicator.birth == Birth::first_grab_sent) duplicator.birth = Birth::born;
    if (connection.broken()) return DuplicationStatus::failed;
    if (duplicator.lost) return DuplicationStatus::access_lost;
    if (duplicator.first || duplicator.dirty) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return DuplicationStatus::wait_timeout;
    pollfd readable{xcb.xcb_get_file_descriptor(c), POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      return DuplicationStatus::failed;
    }
  }
  duplicator.first = false;
  duplicator.dirty = false;
  // Emptied before the grab: the grab's reply orders the two, so a change
  // after the subtraction is either in the picture or reported again.
  duplicator.subtract_sequence =
      xcb.xcb_damage_subtract(c, duplicator.damage, XCB_NONE, XCB_NONE).sequence;
  duplicator.subtracted = true;
  return grab(duplicator);
}

DuplicationStatus map_picture(platform::Duplicator* handle, MappedImage* image) {
  const Duplicator& duplicator = *as<Duplicator>(handle);
  if (duplicator.shm_picture) {
    *image = {duplicator.shm_bits, duplicator.row_pitch, duplicator.height};
  } else if (duplicator.plain_reply) {
    *image = {duplicator.connection->xcb->xcb_get_image_data(duplicator.plain_reply),
              duplicator.row_pitch, duplicator.height};
  } else {
    return DuplicationStatus::failed;
  }
  return DuplicationStatus::ok;
}

// The picture stays until the next grab replaces it.
void release_picture(platform::Duplicator*) {}

}  // namespace

const platform::DesktopDuplicationBackend& desktop_duplication() {
  static const platform::DesktopDuplicationBackend backend = {
      nullptr,          list_outputs,    release_outputs, open_output,
      close_duplicator, acquire_picture, map_picture,     release_picture};
  return backend;
}

}  // namespace qc::x11
