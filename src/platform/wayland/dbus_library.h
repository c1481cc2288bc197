// libdbus-1, loaded at run time so that the library never links it: a
// machine without it has no portal capture. Loaded once and kept for the
// process, since libdbus keeps process-wide state that an unload would strand.
#pragma once

#include <dbus/dbus.h>

namespace qc::wayland {

#define QC_DBUS_FUNCTIONS(X)                     \
  X(dbus_threads_init_default)                   \
  X(dbus_error_init)                             \
  X(dbus_error_free)                             \
  X(dbus_error_is_set)                           \
  X(dbus_free)                                   \
  X(dbus_address_escape_value)                   \
  X(dbus_connection_open_private)                \
  X(dbus_connection_close)                       \
  X(dbus_connection_unref)                       \
  X(dbus_connection_set_exit_on_disconnect)      \
  X(dbus_connection_get_is_connected)            \
  X(dbus_connection_send_with_reply_and_block)   \
  X(dbus_connection_send)                        \
  X(dbus_connection_flush)                       \
  X(dbus_connection_read_write)                  \
  X(dbus_connection_pop_message)                 \
  X(dbus_bus_set_unique_name)                    \
  X(dbus_bus_add_match)                          \
  X(dbus_message_new_method_call)                \
  X(dbus_message_unref)                          \
  X(dbus_message_set_no_reply)                   \
  X(dbus_message_is_signal)                      \
  X(dbus_message_get_path)                       \
  X(dbus_message_get_sender)                     \
  X(dbus_message_iter_init)                      \
  X(dbus_message_iter_init_append)               \
  X(dbus_message_iter_open_container)            \
  X(dbus_message_iter_close_container)           \
  X(dbus_message_iter_abandon_container_if_open) \
  X(dbus_message_iter_append_basic)              \
  X(dbus_message_iter_get_arg_type)              \
  X(dbus_message_iter_get_basic)                 \
  X(dbus_message_iter_recurse)                   \
  X(dbus_message_iter_next)

#define QC_DBUS_DECLARE_POINTER(name) decltype(&::name) name = nullptr;

struct DbusLibrary {
  QC_DBUS_FUNCTIONS(QC_DBUS_DECLARE_POINTER)
};

#undef QC_DBUS_DECLARE_POINTER

// The process's libdbus, loaded at the first call; null when it or any entry
// point is missing: then every call names what is missing in the log, at
// warning level (the X11 capture may stand in for the portal's).
const DbusLibrary* dbus_library();

}  // namespace qc::wayland
