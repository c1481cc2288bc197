/*
 * Implements the desktop duplication backend as a table of functions over opaque handles. Listing
 * opens a portal session, connects PipeWire to its streams and returns a heap-held shared
 * reference to the pair; opening an output copies that reference into a duplicator along with the
 * stream's fixed geometry. From then on the caller cycles through acquiring, mapping and releasing
 * a picture. Mapping leaves the PipeWire loop locked until the release, so each successful map
 * needs one. Once the portal session or the stream is lost, acquiring reports access_lost.
 */
#include "platform/wayland/wayland_desktop_duplication.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/opaque_handles.h"
#include "platform/wayland/pipewire_capture.h"
#include "platform/wayland/screencast_portal.h"

namespace qc::wayland {

namespace {

using platform::DesktopRect;
using platform::DuplicationStatus;
using platform::MappedImage;

// Members go in reverse: the streams before the portal session they show.
struct Session {
  std::unique_ptr<PortalSession> portal;
  std::unique_ptr<PipewireCapture> capture;
};
using SessionRef = std::shared_ptr<Session>;

struct Duplicator {
  // Shares ownership, so the streams outlive the listing they were opened from.
  SessionRef session;
  int32_t index = 0;
  int32_t height = 0;
  int32_t row_pitch = 0;
  bool locked = false;  // the PipeWire loop, while the taken buffer is mapped
};

using platform::as;

bool alive(Session& session) {
  return portal_session_alive(*session.portal);
}

// ---- Listing ---------------------------------------------------------------

DuplicationStatus list_outputs(void*, platform::OutputListing** out,
                               std::vector<DesktopRect>* rects) {
  return platform::without_throwing([&] {
    auto session = std::make_unique<Session>();
    session->portal = open_screencast_session();
    if (!session->portal) return DuplicationStatus::failed;
    std::vector<uint32_t> nodes;
    for (const PortalStream& stream : session->portal->streams) nodes.push_back(stream.node_id);
    // Leaves -1 behind, so the portal session's destructor does not close a descriptor that has
    // been handed over.
    session->capture = connect_pipewire(std::exchange(session->portal->pipewire_fd, -1), nodes);
    // The portal is asked last, because it may have closed the session during the wait for
    // negotiation.
    if (!session->capture || !wait_until_negotiated(*session->capture, kNegotiationTimeoutMs) ||
        !alive(*session)) {
      return DuplicationStatus::failed;
    }
    // Capture streams and portal streams are matched by index, since the node ids were passed in
    // portal order. A 1920x1080 stream placed at (1920, 0) yields the rectangle (1920, 0, 3840,
    // 1080).
    for (size_t index = 0; index < session->capture->streams.size(); ++index) {
      const PortalStream& place = session->portal->streams[index];
      const StreamGeometry geometry =
          stream_geometry(*session->capture, static_cast<int32_t>(index));
      rects->push_back({place.x, place.y, place.x + geometry.width, place.y + geometry.height});
    }
    *out = platform::handle<platform::OutputListing>(new SessionRef(std::move(session)));
    return DuplicationStatus::ok;
  });
}

// Drops only the listing's reference; a duplicator still open keeps the session running.
void release_outputs(platform::OutputListing* listing) {
  delete as<SessionRef>(listing);
}

// ---- The duplicator -------------------------------------------------------------

DuplicationStatus open_output(platform::OutputListing* listing, int32_t index,
                              platform::Duplicator** out, int32_t* row_pitch) {
  return platform::without_throwing([&] {
    const SessionRef& session = *as<SessionRef>(listing);
    if (!alive(*session)) return DuplicationStatus::failed;
    const StreamGeometry geometry = stream_geometry(*session->capture, index);
    // A row must hold four bytes per pixel: a width of 1920 needs a stride of at least 7680.
    if (geometry.width <= 0 || geometry.height <= 0 || geometry.stride < geometry.width * 4) {
      return DuplicationStatus::failed;
    }
    // The compositor sends the first buffer of a screen it has not sent this
    // client yet at once; of a still screen it has, only after a change.
    if (wait_for_frame(*session->capture, index, kFirstFrameWaitMs, false) == FrameWait::lost) {
      // Only a lost stream fails the opening; running out of time does not.
      return DuplicationStatus::failed;
    }
    auto duplicator = std::make_unique<Duplicator>();
    duplicator->session = session;
    duplicator->index = index;
    duplicator->height = geometry.height;
    duplicator->row_pitch = geometry.stride;
    *row_pitch = geometry.stride;
    *out = platform::handle<platform::Duplicator>(duplicator.release());
    return DuplicationStatus::ok;
  });
}

// Does nothing when no picture is mapped, so close_duplicator can call it unconditionally.
void release_picture(platform::Duplicator* handle) {
  Duplicator& duplicator = *as<Duplicator>(handle);
  if (!duplicator.locked) return;
  duplicator.locked = false;
  unlock_frame(*duplicator.session->capture);
}

void close_duplicator(platform::Duplicator* handle) {
  // Must come before the delete: the lock is released through the session that the duplicator
  // keeps alive.
  release_picture(handle);
  delete as<Duplicator>(handle);
}

// ---- Pictures -------------------------------------------------------------------

DuplicationStatus acquire_picture(platform::Duplicator* handle, int32_t timeout_ms) {
  Duplicator& duplicator = *as<Duplicator>(handle);
  Session& session = *duplicator.session;
  // Catches a closed portal session before waiting; a loss during the wait ends in the same
  // status.
  if (!alive(session)) return DuplicationStatus::access_lost;
  switch (wait_for_frame(*session.capture, duplicator.index, timeout_ms, true)) {
    case FrameWait::frame:
      return DuplicationStatus::ok;
    case FrameWait::none:
      return DuplicationStatus::wait_timeout;
    case FrameWait::lost:
      break;
  }
  return DuplicationStatus::access_lost;
}

// The taken buffer is read in place, while the PipeWire loop is locked.
DuplicationStatus map_picture(platform::Duplicator* handle, MappedImage* image) {
  Duplicator& duplicator = *as<Duplicator>(handle);
  const uint8_t* bits = lock_taken_frame(*duplicator.session->capture, duplicator.index);
  // Null counts as no lock held: locked stays false and a later release will not unlock.
  if (!bits) return DuplicationStatus::failed;
  duplicator.locked = true;
  *image = {bits, duplicator.row_pitch, duplicator.height};
  return DuplicationStatus::ok;
}

// Filled by position, so the order must match the backend struct's declaration.
constexpr platform::DesktopDuplicationBackend kBackend{
    nullptr,          list_outputs,    release_outputs, open_output,
    close_duplicator, acquire_picture, map_picture,     release_picture};

}  // namespace

const platform::DesktopDuplicationBackend& desktop_duplication() {
  return kBackend;
}

}  // namespace qc::wayland
