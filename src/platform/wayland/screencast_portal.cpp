#include "platform/wayland/screencast_portal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

namespace qc::wayland {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

constexpr uint32_t kSourceMonitor = 1;
constexpr uint32_t kCursorHidden = 1;
constexpr uint32_t kPersistWhileRunning = 1;

// The process's one connection to the session bus for the portal: the
// portal keeps a "while running" permission for the connection that was
// granted it, so every session of the process goes over the same one. Made
// at the first opening, made anew when it was lost or the session bus
// changed, never closed. Its lock is held through each opening's handshake
// and each use of the connection.
struct PortalBus {
  std::mutex lock;
  const DbusLibrary* dbus = nullptr;
  DBusConnection* connection = nullptr;
  std::string address;
  uint64_t generation = 0;  // counts the connections made
  // The restore token of the last Start, for the next SelectSources.
  std::string restore_token;
  // The portal's unique name on the bus, from its last answer: its signals
  // are taken from it alone. The bus passes on only the portal's signals by
  // the match rules, but a signal addressed to this connection reaches it
  // whatever the rules, from any client.
  std::string portal_owner;
  // Sessions the portal has closed and whose owners have not yet seen it.
  std::vector<std::string> closed;
  // Sessions whose owners let them go; the holder of the lock closes them
  // on its way out. An owner never waits for the lock: another thread's
  // opening may hold it through the portal's dialog for minutes.
  struct EndedSession {
    uint64_t connection = 0;
    std::string handle;
    bool closed = false;  // by the portal, as its owner saw
  };
  std::mutex ended_lock;
  std::vector<EndedSession> ended;
};

PortalBus& portal_bus() {
  static PortalBus* bus = new PortalBus;  // kept to the end of the process
  return *bus;
}

struct MessageUnref {
  const DbusLibrary* dbus;
  void operator()(DBusMessage* message) const noexcept { dbus->dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// One entry of an a{sv} option dictionary.
struct Option {
  const char* key;
  int type;  // DBUS_TYPE_STRING, DBUS_TYPE_UINT32 or DBUS_TYPE_BOOLEAN
  const char* text = nullptr;
  uint32_t number = 0;
};

Option text_option(const char* key, const char* value) {
  return {key, DBUS_TYPE_STRING, value, 0};
}
Option number_option(const char* key, uint32_t value) {
  return {key, DBUS_TYPE_UINT32, nullptr, value};
}
Option flag_option(const char* key, bool value) {
  return {key, DBUS_TYPE_BOOLEAN, nullptr, value ? 1u : 0u};
}

bool append_options(const DbusLibrary& dbus, DBusMessageIter* args,
                    std::initializer_list<Option> options) {
  DBusMessageIter dict;
  if (!dbus.dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict)) return false;
  bool ok = true;
  for (const Option& option : options) {
    if (!option.key) continue;
    DBusMessageIter entry, variant;
    const char signature[2] = {static_cast<char>(option.type), 0};
    if (!dbus.dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)) {
      ok = false;
      break;
    }
    ok = dbus.dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &option.key) &&
         dbus.dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    if (ok) {
      const dbus_bool_t flag = option.number != 0;
      const void* value = option.type == DBUS_TYPE_STRING ? static_cast<const void*>(&option.text)
                          : option.type == DBUS_TYPE_UINT32
                              ? static_cast<const void*>(&option.number)
                              : static_cast<const void*>(&flag);
      ok = dbus.dbus_message_iter_append_basic(&variant, option.type, value) &&
           dbus.dbus_message_iter_close_container(&entry, &variant);
      if (!ok) dbus.dbus_message_iter_abandon_container_if_open(&entry, &variant);
    }
    ok = dbus.dbus_message_iter_close_container(&dict, &entry) && ok;
    if (!ok) break;
  }
  if (!ok) {
    dbus.dbus_message_iter_abandon_container_if_open(args, &dict);
    return false;
  }
  return dbus.dbus_message_iter_close_container(args, &dict);
}

// Finds key in the a{sv} at dict; on success variant is inside its value.
bool find_option(const DbusLibrary& dbus, DBusMessageIter dict, const char* key,
                 DBusMessageIter* variant) {
  if (dbus.dbus_message_iter_get_arg_type(&dict) != DBUS_TYPE_ARRAY) return false;
  DBusMessageIter entries;
  dbus.dbus_message_iter_recurse(&dict, &entries);
  for (; dbus.dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus.dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus.dbus_message_iter_recurse(&entries, &entry);
    if (dbus.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* name = nullptr;
    dbus.dbus_message_iter_get_basic(&entry, &name);
    if (!name || std::strcmp(name, key) != 0) continue;
    if (!dbus.dbus_message_iter_next(&entry) ||
        dbus.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
      return false;
    }
    dbus.dbus_message_iter_recurse(&entry, variant);
    return true;
  }
  return false;
}

bool read_string(const DbusLibrary& dbus, DBusMessageIter* it, std::string* out) {
  const int type = dbus.dbus_message_iter_get_arg_type(it);
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return false;
  const char* text = nullptr;
  dbus.dbus_message_iter_get_basic(it, &text);
  if (!text) return false;
  *out = text;
  return true;
}

bool read_uint32(const DbusLibrary& dbus, DBusMessageIter* it, uint32_t* out) {
  if (dbus.dbus_message_iter_get_arg_type(it) != DBUS_TYPE_UINT32) return false;
  dbus_uint32_t value = 0;
  dbus.dbus_message_iter_get_basic(it, &value);
  *out = value;
  return true;
}

// The address the session bus listens on; empty when there is none. Where
// DBUS_SESSION_BUS_ADDRESS is unset, only the user bus socket is tried:
// libdbus's own fallback would start dbus-launch inside the host.
std::string session_bus_address(const DbusLibrary& dbus) {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return address;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string path = std::string(runtime) + "/bus";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
  char* escaped = dbus.dbus_address_escape_value(path.c_str());
  if (!escaped) return {};
  std::string address = std::string("unix:path=") + escaped;
  dbus.dbus_free(escaped);
  return address;
}

// Sends the call and waits for its reply; null on an error reply or time-out.
Message call(PortalBus& bus, DBusMessage* request, int timeout_ms) {
  const DbusLibrary& dbus = *bus.dbus;
  DBusError error;
  dbus.dbus_error_init(&error);
  DBusMessage* reply =
      dbus.dbus_connection_send_with_reply_and_block(bus.connection, request, timeout_ms, &error);
  dbus.dbus_error_free(&error);
  return Message(reply, MessageUnref{&dbus});
}

Message method_call(const DbusLibrary& dbus, const char* path, const char* interface,
                    const char* method) {
  return Message(dbus.dbus_message_new_method_call(kPortalName, path, interface, method),
                 MessageUnref{&dbus});
}

void drop_connection(PortalBus& bus) {
  if (!bus.connection) return;
  bus.dbus->dbus_connection_close(bus.connection);
  bus.dbus->dbus_connection_unref(bus.connection);
  bus.connection = nullptr;
  bus.restore_token.clear();  // the portal that gave it is gone
  bus.closed.clear();
}

// Connects privately and says Hello with a bounded wait (dbus_bus_register
// would wait libdbus's default 25 s).
bool connect(PortalBus& bus, const std::string& address) {
  const DbusLibrary& dbus = *bus.dbus;
  drop_connection(bus);
  ++bus.generation;
  DBusError error;
  dbus.dbus_error_init(&error);
  bus.connection = dbus.dbus_connection_open_private(address.c_str(), &error);
  dbus.dbus_error_free(&error);
  if (!bus.connection) return false;
  bus.address = address;
  // libdbus's default for bus connections is to exit the process when the
  // bus goes away.
  dbus.dbus_connection_set_exit_on_disconnect(bus.connection, false);

  Message hello(dbus.dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "Hello"),
                MessageUnref{&dbus});
  Message reply = hello ? call(bus, hello.get(), kPortalCallTimeoutMs) : Message(nullptr, {&dbus});
  DBusMessageIter it;
  std::string name;
  if (!reply || !dbus.dbus_message_iter_init(reply.get(), &it) || !read_string(dbus, &it, &name) ||
      !dbus.dbus_bus_set_unique_name(bus.connection, name.c_str())) {
    drop_connection(bus);
    return false;
  }
  // Requests answer and sessions end by signals; without a match the bus
  // would not pass them on, and it passes on only the portal's own. Not waited for: the bus handles
  // our messages in order, so the rules hold before any request is made.
  dbus.dbus_bus_add_match(bus.connection,
                          "type='signal',sender='org.freedesktop.portal.Desktop',"
                          "interface='org.freedesktop.portal.Request',member='Response'",
                          nullptr);
  dbus.dbus_bus_add_match(bus.connection,
                          "type='signal',sender='org.freedesktop.portal.Desktop',"
                          "interface='org.freedesktop.portal.Session',member='Closed'",
                          nullptr);
  return true;
}

// The connection to the session bus as the environment names it now.
bool ensure_connected(PortalBus& bus) {
  const std::string address = session_bus_address(*bus.dbus);
  if (address.empty()) return false;
  if (bus.connection && bus.address == address &&
      bus.dbus->dbus_connection_get_is_connected(bus.connection)) {
    return true;
  }
  return connect(bus, address);
}

// Whether the portal, as it last answered, sent the message.
bool from_portal(const PortalBus& bus, DBusMessage* message) {
  const char* sender = bus.dbus->dbus_message_get_sender(message);
  return sender && !bus.portal_owner.empty() && bus.portal_owner == sender;
}

// Looks at one message popped from the connection: a session's Closed
// signal from the portal is kept for its owner.
void note_signal(PortalBus& bus, DBusMessage* message) {
  const DbusLibrary& dbus = *bus.dbus;
  if (!dbus.dbus_message_is_signal(message, kSession, "Closed") || !from_portal(bus, message)) {
    return;
  }
  if (const char* path = dbus.dbus_message_get_path(message)) bus.closed.emplace_back(path);
}

// Waits for the Response signal of the request at path; null when it does
// not come in time or the connection goes.
Message wait_for_response(PortalBus& bus, const std::string& path, int timeout_ms) {
  const DbusLibrary& dbus = *bus.dbus;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    while (DBusMessage* raw = dbus.dbus_connection_pop_message(bus.connection)) {
      Message message(raw, MessageUnref{&dbus});
      const char* from = dbus.dbus_message_get_path(raw);
      if (dbus.dbus_message_is_signal(raw, kRequest, "Response") && from && path == from &&
          from_portal(bus, raw)) {
        return message;
      }
      note_signal(bus, raw);
    }
    if (!dbus.dbus_connection_get_is_connected(bus.connection)) return {nullptr, {&dbus}};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return {nullptr, {&dbus}};
    if (!dbus.dbus_connection_read_write(bus.connection, static_cast<int>(left.count()))) {
      return {nullptr, {&dbus}};
    }
  }
}

// A token unique within the process, for a request or session path.
std::string new_token() {
  static std::atomic<uint32_t> counter{0};
  return "quelmo" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// Makes a request (its handle_token among the call's options) and returns
// the results dictionary of a successful Response, the message kept alive in
// holder.
bool request(PortalBus& bus, DBusMessage* call_message, int timeout_ms, Message* holder,
             DBusMessageIter* results) {
  const DbusLibrary& dbus = *bus.dbus;
  Message reply = call(bus, call_message, kPortalCallTimeoutMs);
  DBusMessageIter it;
  std::string handle;
  if (!reply || !dbus.dbus_message_iter_init(reply.get(), &it) ||
      !read_string(dbus, &it, &handle)) {
    return false;
  }
  // The bus names who answered: the portal, as it runs now.
  const char* owner = dbus.dbus_message_get_sender(reply.get());
  if (!owner) return false;
  bus.portal_owner = owner;
  Message response = wait_for_response(bus, handle, timeout_ms);
  uint32_t code = 0;
  if (!response || !dbus.dbus_message_iter_init(response.get(), &it) ||
      !read_uint32(dbus, &it, &code) || code != 0 || !dbus.dbus_message_iter_next(&it)) {
    return false;
  }
  *results = it;
  *holder = std::move(response);
  return true;
}

bool read_property(PortalBus& bus, const char* name, uint32_t* value) {
  const DbusLibrary& dbus = *bus.dbus;
  Message get = method_call(dbus, kPortalPath, "org.freedesktop.DBus.Properties", "Get");
  if (!get) return false;
  DBusMessageIter args;
  dbus.dbus_message_iter_init_append(get.get(), &args);
  if (!dbus.dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &kScreenCast) ||
      !dbus.dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name)) {
    return false;
  }
  Message reply = call(bus, get.get(), kPortalCallTimeoutMs);
  DBusMessageIter it, variant;
  if (!reply || !dbus.dbus_message_iter_init(reply.get(), &it) ||
      dbus.dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) {
    return false;
  }
  dbus.dbus_message_iter_recurse(&it, &variant);
  return read_uint32(dbus, &variant, value);
}

bool create_session(PortalBus& bus, PortalSession& session) {
  const DbusLibrary& dbus = *bus.dbus;
  Message message = method_call(dbus, kPortalPath, kScreenCast, "CreateSession");
  if (!message) return false;
  const std::string token = new_token();
  const std::string session_token = new_token();
  DBusMessageIter args;
  dbus.dbus_message_iter_init_append(message.get(), &args);
  if (!append_options(dbus, &args,
                      {text_option("handle_token", token.c_str()),
                       text_option("session_handle_token", session_token.c_str())})) {
    return false;
  }
  Message holder(nullptr, {&dbus});
  DBusMessageIter results, variant;
  return request(bus, message.get(), kPortalCallTimeoutMs, &holder, &results) &&
         find_option(dbus, results, "session_handle", &variant) &&
         read_string(dbus, &variant, &session.session_handle);
}

bool select_sources(PortalBus& bus, const PortalSession& session, uint32_t version,
                    uint32_t cursor_modes) {
  const DbusLibrary& dbus = *bus.dbus;
  Message message = method_call(dbus, kPortalPath, kScreenCast, "SelectSources");
  if (!message) return false;
  const std::string handle_token = new_token();
  const char* session_path = session.session_handle.c_str();
  DBusMessageIter args;
  dbus.dbus_message_iter_init_append(message.get(), &args);
  // Options a portal of this version does not know are left out.
  const bool cursor = version >= 2 && (cursor_modes & kCursorHidden) != 0;
  const bool persist = version >= 4;
  const bool restore = persist && !bus.restore_token.empty();
  if (!dbus.dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &session_path) ||
      !append_options(
          dbus, &args,
          {text_option("handle_token", handle_token.c_str()),
           number_option("types", kSourceMonitor), flag_option("multiple", false),
           cursor ? number_option("cursor_mode", kCursorHidden) : Option{},
           persist ? number_option("persist_mode", kPersistWhileRunning) : Option{},
           restore ? text_option("restore_token", bus.restore_token.c_str()) : Option{}})) {
    return false;
  }
  Message holder(nullptr, {&dbus});
  DBusMessageIter results;
  return request(bus, message.get(), kPortalCallTimeoutMs, &holder, &results);
}

bool read_streams(const DbusLibrary& dbus, DBusMessageIter variant,
                  std::vector<PortalStream>* streams) {
  if (dbus.dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return false;
  DBusMessageIter items;
  dbus.dbus_message_iter_recurse(&variant, &items);
  for (; dbus.dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT;
       dbus.dbus_message_iter_next(&items)) {
    DBusMessageIter fields;
    dbus.dbus_message_iter_recurse(&items, &fields);
    PortalStream stream;
    if (!read_uint32(dbus, &fields, &stream.node_id)) return false;
    DBusMessageIter position;
    if (dbus.dbus_message_iter_next(&fields) && find_option(dbus, fields, "position", &position) &&
        dbus.dbus_message_iter_get_arg_type(&position) == DBUS_TYPE_STRUCT) {
      DBusMessageIter xy;
      dbus.dbus_message_iter_recurse(&position, &xy);
      dbus_int32_t x = 0, y = 0;
      if (dbus.dbus_message_iter_get_arg_type(&xy) == DBUS_TYPE_INT32) {
        dbus.dbus_message_iter_get_basic(&xy, &x);
        if (dbus.dbus_message_iter_next(&xy) &&
            dbus.dbus_message_iter_get_arg_type(&xy) == DBUS_TYPE_INT32) {
          dbus.dbus_message_iter_get_basic(&xy, &y);
          stream.x = x;
          stream.y = y;
        }
      }
    }
    streams->push_back(stream);
  }
  return !streams->empty();
}

bool start(PortalBus& bus, PortalSession& session) {
  const DbusLibrary& dbus = *bus.dbus;
  Message message = method_call(dbus, kPortalPath, kScreenCast, "Start");
  if (!message) return false;
  const std::string handle_token = new_token();
  const char* session_path = session.session_handle.c_str();
  const char* parent_window = "";
  DBusMessageIter args;
  dbus.dbus_message_iter_init_append(message.get(), &args);
  if (!dbus.dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &session_path) ||
      !dbus.dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent_window) ||
      !append_options(dbus, &args, {text_option("handle_token", handle_token.c_str())})) {
    return false;
  }
  // The user may be choosing in a dialog now.
  Message holder(nullptr, {&dbus});
  DBusMessageIter results, variant;
  if (!request(bus, message.get(), kPortalResponseTimeoutMs, &holder, &results) ||
      !find_option(dbus, results, "streams", &variant) ||
      !read_streams(dbus, variant, &session.streams)) {
    return false;
  }
  // Each token serves once; the portal hands out the next one here.
  std::string token;
  if (find_option(dbus, results, "restore_token", &variant) &&
      read_string(dbus, &variant, &token)) {
    bus.restore_token = token;
  }
  return true;
}

bool open_pipewire_remote(PortalBus& bus, PortalSession& session) {
  const DbusLibrary& dbus = *bus.dbus;
  Message message = method_call(dbus, kPortalPath, kScreenCast, "OpenPipeWireRemote");
  if (!message) return false;
  const char* session_path = session.session_handle.c_str();
  DBusMessageIter args;
  dbus.dbus_message_iter_init_append(message.get(), &args);
  if (!dbus.dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &session_path) ||
      !append_options(dbus, &args, {})) {
    return false;
  }
  Message reply = call(bus, message.get(), kPortalCallTimeoutMs);
  DBusMessageIter it;
  if (!reply || !dbus.dbus_message_iter_init(reply.get(), &it) ||
      dbus.dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UNIX_FD) {
    return false;
  }
  int fd = -1;
  dbus.dbus_message_iter_get_basic(&it, &fd);  // a descriptor of our own
  session.pipewire_fd = fd;
  return fd >= 0;
}

// Reads what the connection holds without waiting; false when it is gone.
bool pump(PortalBus& bus) {
  const DbusLibrary& dbus = *bus.dbus;
  if (!bus.connection || !dbus.dbus_connection_read_write(bus.connection, 0)) return false;
  while (DBusMessage* raw = dbus.dbus_connection_pop_message(bus.connection)) {
    note_signal(bus, raw);
    dbus.dbus_message_unref(raw);
  }
  return dbus.dbus_connection_get_is_connected(bus.connection);
}

// Takes the session's Closed signal out of the list; true if it was there.
bool take_closed(PortalBus& bus, const std::string& handle) {
  for (auto it = bus.closed.begin(); it != bus.closed.end(); ++it) {
    if (*it == handle) {
      bus.closed.erase(it);
      return true;
    }
  }
  return false;
}

// Asks the portal to close a session its owner let go, unless the portal
// closed it already or it lived on an earlier connection. The lock held.
void close_ended_session(PortalBus& bus, const PortalBus::EndedSession& session) {
  if (bus.generation != session.connection || !bus.connection) return;
  if (take_closed(bus, session.handle) || session.closed ||
      !bus.dbus->dbus_connection_get_is_connected(bus.connection)) {
    return;
  }
  const DbusLibrary& dbus = *bus.dbus;
  Message close_call(
      dbus.dbus_message_new_method_call(kPortalName, session.handle.c_str(), kSession, "Close"),
      MessageUnref{&dbus});
  if (!close_call) return;
  dbus.dbus_message_set_no_reply(close_call.get(), true);
  dbus.dbus_connection_send(bus.connection, close_call.get(), nullptr);
  dbus.dbus_connection_flush(bus.connection);
}

bool sessions_ended(PortalBus& bus) {
  std::lock_guard<std::mutex> hold(bus.ended_lock);
  return !bus.ended.empty();
}

// The connection's lock. Whoever releases it first closes the sessions
// their owners let go meanwhile; after the release it looks once more, so
// a session let go just as the lock was released is not left open.
class BusHold {
 public:
  explicit BusHold(PortalBus& bus) : bus_(bus), hold_(bus.lock) {}
  BusHold(PortalBus& bus, std::try_to_lock_t) : bus_(bus), hold_(bus.lock, std::try_to_lock) {}
  BusHold(const BusHold&) = delete;
  BusHold& operator=(const BusHold&) = delete;
  ~BusHold() {
    while (hold_.owns_lock()) {
      close_ended(bus_);
      hold_.unlock();
      if (sessions_ended(bus_)) hold_.try_lock();
    }
  }
  bool owns_lock() const { return hold_.owns_lock(); }

 private:
  static void close_ended(PortalBus& bus) {
    std::vector<PortalBus::EndedSession> ended;
    {
      std::lock_guard<std::mutex> hold(bus.ended_lock);
      ended.swap(bus.ended);
    }
    // No connection was ever made: nothing of these sessions exists.
    if (!bus.dbus) return;
    for (const PortalBus::EndedSession& session : ended) close_ended_session(bus, session);
  }

  PortalBus& bus_;
  std::unique_lock<std::mutex> hold_;
};

bool handshake(PortalBus& bus, PortalSession& session) {
  if (!ensure_connected(bus)) return false;
  uint32_t source_types = 0, cursor_modes = 0, version = 0;
  if (!read_property(bus, "AvailableSourceTypes", &source_types) ||
      (source_types & kSourceMonitor) == 0) {
    return false;
  }
  read_property(bus, "version", &version);
  if (version >= 2) read_property(bus, "AvailableCursorModes", &cursor_modes);
  session.connection = bus.generation;
  return create_session(bus, session) && select_sources(bus, session, version, cursor_modes) &&
         start(bus, session) && open_pipewire_remote(bus, session);
}

}  // namespace

PortalSession::~PortalSession() {
  if (pipewire_fd >= 0) close(pipewire_fd);
  if (session_handle.empty()) return;
  PortalBus& bus = portal_bus();
  {
    std::lock_guard<std::mutex> hold(bus.ended_lock);
    bus.ended.push_back({connection, session_handle, closed});
  }
  // Closed now when the connection is free, else by the thread holding it.
  BusHold closing(bus, std::try_to_lock);
}

std::unique_ptr<PortalSession> open_screencast_session() {
  const DbusLibrary* dbus = dbus_library();
  if (!dbus) return nullptr;
  PortalBus& bus = portal_bus();
  auto session = std::make_unique<PortalSession>();
  bool ok = false;
  {
    BusHold hold(bus);
    bus.dbus = dbus;
    ok = handshake(bus, *session);
    if (!ok) session->closed = take_closed(bus, session->session_handle);
  }
  // A failed session goes outside the lock: its destructor takes it to
  // close what the portal made.
  if (!ok) return nullptr;
  return session;
}

bool portal_session_alive(PortalSession& session) {
  if (session.closed) return false;
  PortalBus& bus = portal_bus();
  BusHold hold(bus, std::try_to_lock);
  if (!hold.owns_lock()) return true;
  if (bus.generation != session.connection || !pump(bus) ||
      take_closed(bus, session.session_handle)) {
    session.closed = true;
  }
  return !session.closed;
}

}  // namespace qc::wayland
