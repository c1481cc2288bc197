// Bounded waits on an X connection. XCB itself waits for the server without
// limit, for a reply or for room in the socket, so a server that is frozen
// or gone would hold the caller for as long. Every wait of the X11 backends
// goes through here instead: it lasts kDisplayTimeoutMs at most, after which
// the connection is given up for good (its socket shut, so that every later
// request fails at once and closing never waits).
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>

#include "platform/x11/xcb_library.h"

namespace qc::x11 {

// The longest a call waits for the display: connection set-up, one reply,
// room in the socket. Generous for a busy server, short for its caller.
inline constexpr int kDisplayTimeoutMs = 500;

using DisplayClock = std::chrono::steady_clock;

inline DisplayClock::time_point display_deadline() {
  return DisplayClock::now() + std::chrono::milliseconds(kDisplayTimeoutMs);
}

// Waits for the descriptor to be readable (POLLIN) or writable (POLLOUT)
// until the deadline; false when it did not become so.
bool wait_for_fd(int fd, short events, DisplayClock::time_point deadline);

// Shuts the connection's socket and lets XCB see it: from here on every
// request fails without touching the server.
void give_up(const XcbLibrary& xcb, xcb_connection_t* c);

// Sends what XCB holds, once the socket has room for it. False (the
// connection given up) when the server does not read in time.
bool flush_within(const XcbLibrary& xcb, xcb_connection_t* c,
                  DisplayClock::time_point deadline = display_deadline());

// Waits until the socket takes `bytes` more without blocking; false (the
// connection given up) when the server does not read in time.
bool room_within(const XcbLibrary& xcb, xcb_connection_t* c, std::size_t bytes,
                 DisplayClock::time_point deadline = display_deadline());

// Flushes and waits for the reply to the request numbered `sequence`. The
// reply as XCB's own reply functions give it (to be freed); null with *error
// set (when error is not null) for an X error; null and no error when the
// connection broke or the server did not answer in time (then it is given up).
void* wait_for_reply(const XcbLibrary& xcb, xcb_connection_t* c, unsigned int sequence,
                     xcb_generic_error_t** error,
                     DisplayClock::time_point deadline = display_deadline());

template <typename Reply, typename Cookie>
Reply* reply_within(const XcbLibrary& xcb, xcb_connection_t* c, Cookie cookie,
                    xcb_generic_error_t** error = nullptr,
                    DisplayClock::time_point deadline = display_deadline()) {
  return static_cast<Reply*>(wait_for_reply(xcb, c, cookie.sequence, error, deadline));
}

// A round trip: true once the server has handled every request sent before.
bool sync_within(const XcbLibrary& xcb, xcb_connection_t* c,
                 DisplayClock::time_point deadline = display_deadline());

// The outcome of a checked request: false when the server refused it or did
// not answer in time.
bool check_within(const XcbLibrary& xcb, xcb_connection_t* c, xcb_void_cookie_t cookie,
                  DisplayClock::time_point deadline = display_deadline());

// Holds SIGPIPE off this thread while it lives: a write to a server that has
// died fails with EPIPE instead of ending the host process. A SIGPIPE raised
// meanwhile is taken off again.
class SigpipeBlock {
 public:
  SigpipeBlock();
  ~SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t saved_;
  bool was_pending_ = false;
};

}  // namespace qc::x11
