#include "platform/wayland/dbus_library.h"

#include <dlfcn.h>

#include <mutex>

namespace qc::wayland {

const DbusLibrary* dbus_library() {
  static std::once_flag once;
  static DbusLibrary library;
  static bool loaded = false;
  std::call_once(once, [] {
    // Never closed: see the header.
    void* handle = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    bool ok = true;
#define QC_RESOLVE(name)                                                         \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
  ok = ok && library.name;
    QC_DBUS_FUNCTIONS(QC_RESOLVE)
#undef QC_RESOLVE
    // The portal's connections are used from the callers' threads.
    loaded = ok && library.dbus_threads_init_default();
  });
  return loaded ? &library : nullptr;
}

}  // namespace qc::wayland
