// A screencast session of the desktop portal (org.freedesktop.portal.ScreenCast
// on the session bus): CreateSession, SelectSources, Start and
// OpenPipeWireRemote.
//
// What is asked for: monitors, one source, the pointer hidden where the
// portal offers that mode (the picture carries no pointer), and permission
// that persists while the process runs. The portal keeps such a permission
// for the bus connection it was granted to, so all sessions of the process
// share one private connection, kept for the process; the restore token of
// each Start is kept with it and handed to the next SelectSources. A portal
// that asks the user (a chooser dialog on GNOME or KDE) thus asks once per
// process; one with nothing to ask (a configured output) never shows
// anything. The connection's lock is held through each handshake, so
// openings take turns; closing a session never waits for it (the session is
// closed by whoever holds it, when it lets go).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/dbus_library.h"

namespace qc::wayland {

// How long a portal request may take to answer: long enough for a user to
// pick a monitor in a chooser, bounded so that a stuck portal cannot hold
// the caller for good. Plain method calls answer within kPortalCallTimeoutMs.
constexpr int kPortalResponseTimeoutMs = 120'000;
constexpr int kPortalCallTimeoutMs = 5'000;

// One stream the portal hands out, in its order.
struct PortalStream {
  uint32_t node_id = 0;
  int32_t x = 0, y = 0;  // desktop position where the portal tells it
};

struct PortalSession {
  std::string session_handle;
  uint64_t connection = 0;  // which of the process's connections it lives on
  std::vector<PortalStream> streams;
  int pipewire_fd = -1;  // owned until taken
  bool closed = false;   // the portal closed the session, or the bus went

  PortalSession() = default;
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;
  // Closes the PipeWire descriptor still held, and the session now or, while
  // another thread holds the connection, when that thread lets it go.
  ~PortalSession();
};

// Runs the whole handshake. Null when there is no session bus or portal, the
// portal lacks monitor capture, the user or portal refuses, or any answer is
// late or malformed.
std::unique_ptr<PortalSession> open_screencast_session();

// Reads what the bus has sent without waiting; false once the session is
// closed or the connection lost. While another thread holds the connection,
// answers from what was seen last.
bool portal_session_alive(PortalSession& session);

}  // namespace qc::wayland
