// Connection set-up with a time limit. xcb_connect waits for the server's
// answer to the set-up without limit, so a server that takes connections and
// never answers them holds the caller for good. Here a first connection
// exchanges the set-up by hand, each step bounded: a server that answers it
// in time is alive, and the connection handed to xcb_connect_to_fd (made
// with a bounded connect as well) gets its answer at once. Only a server that
// freezes in between those two could still hold the second set-up.
//
// The first connection stays open until the second is set up. A server
// started without -noreset (Xvfb's default, and that of many kiosk and CI
// setups) resets when its last client leaves and drops every connection
// whose set-up it has not answered yet: closing the first one earlier would
// drop the second on a server with no other client. A first connection
// dropped so, by a reset that another client's leaving began, is made again.
//
// The display names understood are those of local and TCP servers:
// [protocol/][host]:number[.screen]. Any other form is left to xcb_connect.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/display_wait.h"
#include "platform/x11/xcb_library.h"

namespace qc::x11 {

namespace {

struct DisplayName {
  bool local = false;  // a UNIX socket of this machine
  std::string host;
  int family = AF_UNSPEC;  // for TCP
  int number = 0;
};

bool parse_display_name(const char* text, DisplayName* name) {
  if (!text || !*text) return false;
  const std::string s = text;
  const std::size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon + 1 >= s.size()) return false;
  std::string protocol;
  std::string host = s.substr(0, colon);
  const std::size_t slash = host.find('/');
  if (slash != std::string::npos) {
    protocol = host.substr(0, slash);
    host = host.substr(slash + 1);
  }
  if (host.find_first_of(":/") != std::string::npos) return false;  // DECnet, paths
  int number = 0;
  std::size_t i = colon + 1;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    number = number * 10 + (s[i] - '0');
    if (number > 65535 - 6000) return false;
  }
  if (i == colon + 1 || (i < s.size() && s[i] != '.')) return false;
  name->number = number;
  name->host = host;
  if (protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix"))) {
    name->local = true;
    return true;
  }
  if (protocol.empty() || protocol == "tcp" || protocol == "inet" || protocol == "inet6") {
    if (host.empty()) return false;
    name->family = protocol == "inet" ? AF_INET : protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
    return true;
  }
  return false;
}

struct Socket {
  int fd = -1;
  Socket() = default;
  explicit Socket(int descriptor) : fd(descriptor) {}
  Socket(Socket&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Socket& operator=(Socket&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Socket() {
    if (fd >= 0) close(fd);
  }
  int release() {
    const int out = fd;
    fd = -1;
    return out;
  }
};

// Connects the non-blocking socket; a UNIX socket whose queue of waiting
// connections is full refuses with EAGAIN for now and is asked again.
bool connect_within(int fd, const sockaddr* address, socklen_t length,
                    DisplayClock::time_point deadline) {
  for (;;) {
    if (connect(fd, address, length) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && DisplayClock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (errno != EINPROGRESS) return false;
    if (!wait_for_fd(fd, POLLOUT, deadline)) return false;
    int failure = 0;
    socklen_t size = sizeof failure;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 && failure == 0;
  }
}

Socket connect_local(int number, DisplayClock::time_point deadline) {
  char path[64];
  const int path_length = std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%d", number);
  // The abstract name first (a leading NUL, no trailing one), as XCB does,
  // then the file.
  for (const bool abstract : {true, false}) {
    Socket s(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.fd < 0) return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path, std::size_t(path_length));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               std::size_t(path_length) + (abstract ? 0 : 1));
    if (connect_within(s.fd, reinterpret_cast<sockaddr*>(&address), length, deadline)) return s;
  }
  return {};
}

// A name lookup: glibc's resolver thread writes into it until it is done,
// also after the caller gave up waiting.
struct NameLookup {
  std::string host;
  std::string port;
  addrinfo hints{};
  gaicb request{};
};

// Lookups given up on while the resolver still ran (a name server that does
// not answer holds a lookup for its time-outs, 10 s and more). Kept to the
// end of the process, so the resolver never writes into freed memory; each
// is freed at a later lookup once it has finished.
std::mutex abandoned_lock;
std::vector<NameLookup*>& abandoned_lookups() {
  static auto* lookups = new std::vector<NameLookup*>;
  return *lookups;
}

void free_finished_lookups() {
  std::lock_guard<std::mutex> hold(abandoned_lock);
  std::vector<NameLookup*>& lookups = abandoned_lookups();
  std::erase_if(lookups, [](NameLookup* lookup) {
    if (gai_error(&lookup->request) == EAI_INPROGRESS) return false;
    if (lookup->request.ar_result) freeaddrinfo(lookup->request.ar_result);
    delete lookup;
    return true;
  });
}

struct AddressListFree {
  void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// getaddrinfo within the deadline: a host name goes to the name servers,
// which may take their time-outs over to answer.
AddressList resolve_within(const DisplayName& name, DisplayClock::time_point deadline) {
  free_finished_lookups();
  auto lookup = std::make_unique<NameLookup>();
  lookup->host = name.host;
  lookup->port = std::to_string(6000 + name.number);
  lookup->hints.ai_family = name.family;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->port.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[1] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) return {};
  for (;;) {
    const int state = gai_error(&lookup->request);
    if (state != EAI_INPROGRESS) {
      return AddressList(state == 0 ? lookup->request.ar_result : nullptr);
    }
    const auto left = deadline - DisplayClock::now();
    if (left <= DisplayClock::duration::zero()) break;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(nanoseconds / 1'000'000'000),
                        static_cast<long>(nanoseconds % 1'000'000'000)};
    gai_suspend(requests, 1, &wait);
  }
  if (gai_cancel(&lookup->request) == EAI_CANCELED) return {};
  std::lock_guard<std::mutex> hold(abandoned_lock);
  abandoned_lookups().push_back(lookup.release());
  return {};
}

Socket connect_tcp(const DisplayName& name, DisplayClock::time_point deadline) {
  AddressList found = resolve_within(name, deadline);
  if (!found) return {};
  Socket connected;
  for (addrinfo* a = found.get(); a && connected.fd < 0; a = a->ai_next) {
    Socket s(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (s.fd < 0) continue;
    if (!connect_within(s.fd, a->ai_addr, a->ai_addrlen, deadline)) continue;
    const int on = 1;
    setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connected = std::move(s);
  }
  return connected;
}

// The address the authority file knows this connection by, as XCB gives it:
// the host name for a local server (127.0.0.1 and ::1 included, as an SSH
// forwarded display has it), else the server's address.
struct AuthAddress {
  unsigned int family = 0;
  std::string bytes;
};

constexpr unsigned int kFamilyLocal = 256;
constexpr unsigned int kFamilyInternet = 0;
constexpr unsigned int kFamilyInternet6 = 6;

AuthAddress local_address() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return {kFamilyLocal, host};
}

AuthAddress auth_address(int fd, bool local) {
  if (local) return local_address();
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return local_address();
  if (peer.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
    if (ntohl(in.s_addr) == INADDR_LOOPBACK) return local_address();
    return {kFamilyInternet, std::string(reinterpret_cast<const char*>(&in), 4)};
  }
  const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&in6)) return local_address();
  if (IN6_IS_ADDR_V4MAPPED(&in6)) {
    const char* v4 = reinterpret_cast<const char*>(&in6) + 12;
    uint32_t v4_address = 0;
    std::memcpy(&v4_address, v4, sizeof v4_address);
    if (ntohl(v4_address) == INADDR_LOOPBACK) return local_address();
    return {kFamilyInternet, std::string(v4, 4)};
  }
  return {kFamilyInternet6, std::string(reinterpret_cast<const char*>(&in6), 16)};
}

void append_padded(std::vector<uint8_t>& out, const char* data, std::size_t size) {
  out.insert(out.end(), data, data + size);
  out.resize((out.size() + 3) / 4 * 4, 0);
}

// The display's MIT-MAGIC-COOKIE-1 when the authority file has one.
struct Cookie {
  std::string name, data;
};

Cookie find_cookie(const XcbLibrary& xcb, int fd, const DisplayName& name) {
  const AuthAddress address = auth_address(fd, name.local);
  const std::string number = std::to_string(name.number);
  char cookie_name[] = "MIT-MAGIC-COOKIE-1";
  char* types[] = {cookie_name};
  const int type_lengths[] = {int(sizeof cookie_name - 1)};
  Xauth* auth =
      xcb.XauGetBestAuthByAddr(address.family, unsigned(address.bytes.size()), address.bytes.data(),
                               unsigned(number.size()), number.data(), 1, types, type_lengths);
  Cookie cookie;
  if (auth) {
    cookie.name.assign(auth->name, auth->name_length);
    cookie.data.assign(auth->data, auth->data_length);
    xcb.XauDisposeAuth(auth);
  }
  return cookie;
}

// The set-up request in this machine's byte order.
std::vector<uint8_t> setup_request(const Cookie& cookie) {
  const uint16_t one = 1;
  const bool little = *reinterpret_cast<const uint8_t*>(&one) == 1;
  std::vector<uint8_t> out(12, 0);
  out[0] = little ? 'l' : 'B';
  const uint16_t fields[] = {11, 0, uint16_t(cookie.name.size()), uint16_t(cookie.data.size())};
  std::memcpy(out.data() + 2, fields, sizeof fields);
  append_padded(out, cookie.name.data(), cookie.name.size());
  append_padded(out, cookie.data.data(), cookie.data.size());
  return out;
}

// failed: no room or answer in time, or the connection failed otherwise.
enum class Io { done, failed, dropped };

// A connection the server closed or reset before its answer.
bool dropped_error(int error) {
  return error == EPIPE || error == ECONNRESET;
}

Io send_within(int fd, const uint8_t* data, std::size_t size, DisplayClock::time_point deadline) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent > 0) {
      data += sent;
      size -= std::size_t(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      if (!wait_for_fd(fd, POLLOUT, deadline)) return Io::failed;
    } else {
      return sent < 0 && dropped_error(errno) ? Io::dropped : Io::failed;
    }
  }
  return Io::done;
}

Io receive_within(int fd, uint8_t* data, std::size_t size, DisplayClock::time_point deadline) {
  while (size > 0) {
    const ssize_t got = recv(fd, data, size, 0);
    if (got > 0) {
      data += got;
      size -= std::size_t(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && errno == EAGAIN) {
      if (!wait_for_fd(fd, POLLIN, deadline)) return Io::failed;
    } else {
      return got == 0 || dropped_error(errno) ? Io::dropped : Io::failed;
    }
  }
  return Io::done;
}

// none: no answer in time, or a failure of the connection itself; dropped:
// closed by the server before any answer.
enum class Answer { none, dropped, accepted, refused };

Answer answer_of(Io io) {
  return io == Io::dropped ? Answer::dropped : Answer::none;
}

// How the server answers the set-up within the deadline, if it does.
Answer setup_answer(int fd, const Cookie& cookie, DisplayClock::time_point deadline) {
  const std::vector<uint8_t> request = setup_request(cookie);
  Io io = send_within(fd, request.data(), request.size(), deadline);
  if (io != Io::done) return answer_of(io);
  uint8_t header[8];
  io = receive_within(fd, header, sizeof header, deadline);
  if (io != Io::done) return answer_of(io);
  uint16_t words = 0;
  std::memcpy(&words, header + 6, sizeof words);
  std::vector<uint8_t> rest(std::size_t(words) * 4);
  // The answer has begun: an end in the middle of it is no reset's doing.
  if (receive_within(fd, rest.data(), rest.size(), deadline) != Io::done) return Answer::none;
  // Otherwise failed, or another kind of authentication wanted.
  return header[0] == 1 ? Answer::accepted : Answer::refused;
}

Socket connect_server(const DisplayName& name, DisplayClock::time_point deadline) {
  return name.local ? connect_local(name.number, deadline) : connect_tcp(name, deadline);
}

}  // namespace

xcb_connection_t* connect_to_display(const XcbLibrary& xcb) {
  static std::mutex connect_lock;
  std::lock_guard<std::mutex> hold(connect_lock);
  DisplayName name;
  if (!parse_display_name(std::getenv("DISPLAY"), &name)) {
    xcb_connection_t* c = xcb.xcb_connect(nullptr, nullptr);
    if (!xcb.xcb_connection_has_error(c)) return c;
    xcb.xcb_disconnect(c);
    return nullptr;
  }
  const DisplayClock::time_point deadline = display_deadline();
  // Kept to the end: see the top of the file.
  Socket probe;
  Cookie cookie;
  Answer answer = Answer::none;
  for (;;) {
    probe = connect_server(name, deadline);
    if (probe.fd < 0) return nullptr;
    cookie = find_cookie(xcb, probe.fd, name);
    answer = setup_answer(probe.fd, cookie, deadline);
    if (answer != Answer::dropped) break;
    // Dropped by a reset under way, as the server's last client left: it
    // takes the next connection once it is done.
    if (DisplayClock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  xcb_connection_t* c = nullptr;
  if (answer == Answer::accepted) {
    Socket server = connect_server(name, deadline);
    if (server.fd < 0) return nullptr;
    xcb_auth_info_t auth{int(cookie.name.size()), cookie.name.data(), int(cookie.data.size()),
                         cookie.data.data()};
    c = xcb.xcb_connect_to_fd(server.release(), cookie.name.empty() ? nullptr : &auth);
  } else if (answer == Answer::refused) {
    // A server that answers, but wants what only XCB's own authentication
    // offers (XDM-AUTHORIZATION-1, say): XCB may try. The refused probe
    // is no client of the server's.
    probe = Socket();
    c = xcb.xcb_connect(nullptr, nullptr);
  } else {
    return nullptr;
  }
  if (!xcb.xcb_connection_has_error(c)) return c;
  xcb.xcb_disconnect(c);
  return nullptr;
}

}  // namespace qc::x11
