#include "platform/wayland/pipewire_library.h"

#include <dlfcn.h>

#include <mutex>

namespace qc::wayland {

const PipewireLibrary* pipewire_library() {
  static std::once_flag once;
  static PipewireLibrary library;
  static bool loaded = false;
  std::call_once(once, [] {
    // Never closed: see the header.
    void* handle = dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    bool ok = true;
#define QC_RESOLVE(name)                                                         \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
  ok = ok && library.name;
    QC_PIPEWIRE_FUNCTIONS(QC_RESOLVE)
#undef QC_RESOLVE
    if (!ok) return;
    library.pw_init(nullptr, nullptr);
    loaded = true;
  });
  return loaded ? &library : nullptr;
}

}  // namespace qc::wayland
