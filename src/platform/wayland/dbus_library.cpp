/*
 * Loads libdbus once per process, whichever thread asks first, and hands out its table of entry
 * points. The outcome stays in statics, so a failed load is not tried again: later calls report
 * the same reason and return null.
 */
#include "platform/wayland/dbus_library.h"

#include <mutex>

#include "platform/runtime_library.h"

namespace qc::wayland {

const DbusLibrary* dbus_library() {
  static std::once_flag once;
  static DbusLibrary library;
  static platform::LibraryFailure failure;
  static bool loaded = false;
  std::call_once(once, [] {
    platform::RuntimeLoader loader;
    platform::RuntimeLibrary dbus = loader.open("libdbus-1.so.3");
#define QC_RESOLVE(name) loader.resolve(dbus, #name, library.name);
    QC_DBUS_FUNCTIONS(QC_RESOLVE)
#undef QC_RESOLVE
    if (!loader.ok()) {
      failure = loader.failure();
      return;
    }
    // Never closed: see the header.
    dbus.keep();
    // The portal's connections are used from the callers' threads.
    loaded = library.dbus_threads_init_default() != 0;
    // The empty symbol makes describe() word this as a library that cannot be loaded.
    if (!loaded) failure = {"libdbus-1.so.3", "", "its threads cannot be set up"};
  });
  if (!loaded) platform::report_missing_library(failure, "Portal screen capture", false);
  return loaded ? &library : nullptr;
}

}  // namespace qc::wayland
