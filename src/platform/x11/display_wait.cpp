#include "platform/x11/display_wait.h"

#include <linux/sockios.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace qc::x11 {

namespace {

// What XCB keeps before it writes (its output buffer), with room to spare.
constexpr std::size_t kBufferedRequests = 16384 + 4096;

int milliseconds_left(DisplayClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - DisplayClock::now());
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

}  // namespace

bool wait_for_fd(int fd, short events, DisplayClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, milliseconds_left(deadline));
    if (ready > 0) return true;  // an error or hang-up counts: the next I/O tells
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

void give_up(const XcbLibrary& xcb, xcb_connection_t* c) {
  if (xcb.xcb_connection_has_error(c)) return;
  shutdown(xcb.xcb_get_file_descriptor(c), SHUT_RDWR);
  // XCB marks the connection broken when its read finds the end; the events
  // it still held do not matter any more.
  while (xcb_generic_event_t* event = xcb.xcb_poll_for_event(c)) std::free(event);
}

bool room_within(const XcbLibrary& xcb, xcb_connection_t* c, std::size_t bytes,
                 DisplayClock::time_point deadline) {
  if (xcb.xcb_connection_has_error(c)) return false;
  const int fd = xcb.xcb_get_file_descriptor(c);
  int capacity = 0;
  socklen_t length = sizeof capacity;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &capacity, &length) != 0 || capacity <= 0) {
    if (wait_for_fd(fd, POLLOUT, deadline)) return true;
    give_up(xcb, c);
    return false;
  }
  for (;;) {
    // The kernel charges its own bookkeeping to the buffer as well: half of
    // it is ours. An empty queue takes what it can; a live server reads on.
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) != 0) queued = 0;
    if (queued == 0 || std::size_t(queued) + bytes <= std::size_t(capacity) / 2) return true;
    if (milliseconds_left(deadline) == 0) break;
    poll(nullptr, 0, 2);
  }
  give_up(xcb, c);
  return false;
}

bool flush_within(const XcbLibrary& xcb, xcb_connection_t* c, DisplayClock::time_point deadline) {
  if (!room_within(xcb, c, kBufferedRequests, deadline)) return false;
  SigpipeBlock block;
  return xcb.xcb_flush(c) > 0;
}

void* wait_for_reply(const XcbLibrary& xcb, xcb_connection_t* c, unsigned int sequence,
                     xcb_generic_error_t** error, DisplayClock::time_point deadline) {
  if (error) *error = nullptr;
  if (!flush_within(xcb, c, deadline)) return nullptr;
  const int fd = xcb.xcb_get_file_descriptor(c);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* failure = nullptr;
    // Reads what the socket holds without waiting for more.
    if (xcb.xcb_poll_for_reply(c, sequence, &reply, &failure)) {
      if (error) {
        *error = failure;
      } else {
        std::free(failure);
      }
      return reply;
    }
    if (xcb.xcb_connection_has_error(c)) return nullptr;
    if (!wait_for_fd(fd, POLLIN, deadline)) {
      give_up(xcb, c);
      return nullptr;
    }
  }
}

bool sync_within(const XcbLibrary& xcb, xcb_connection_t* c, DisplayClock::time_point deadline) {
  xcb_get_input_focus_reply_t* reply = reply_within<xcb_get_input_focus_reply_t>(
      xcb, c, xcb.xcb_get_input_focus(c), nullptr, deadline);
  std::free(reply);
  return reply != nullptr;
}

bool check_within(const XcbLibrary& xcb, xcb_connection_t* c, xcb_void_cookie_t cookie,
                  DisplayClock::time_point deadline) {
  // Once a later request is answered, the checked one's error (if any) has
  // been read and the check no longer waits.
  if (!sync_within(xcb, c, deadline)) return false;
  xcb_generic_error_t* error = xcb.xcb_request_check(c, cookie);
  std::free(error);
  return error == nullptr && !xcb.xcb_connection_has_error(c);
}

SigpipeBlock::SigpipeBlock() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
  sigset_t pending;
  sigpending(&pending);
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeBlock::~SigpipeBlock() {
  if (!was_pending_) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec now{0, 0};
      sigtimedwait(&pipe, nullptr, &now);
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace qc::x11
