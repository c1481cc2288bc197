/*
 * Resolves libpipewire's entry points into one static table and initialises the library on the
 * first call; later calls reuse that outcome.
 */
#include "platform/wayland/pipewire_library.h"

#include <mutex>

#include "platform/runtime_library.h"

namespace qc::wayland {

const PipewireLibrary* pipewire_library() {
  static std::once_flag once;
  static PipewireLibrary library;
  static platform::LibraryFailure failure;
  static bool loaded = false;
  std::call_once(once, [] {
    platform::RuntimeLoader loader;
    platform::RuntimeLibrary pipewire = loader.open("libpipewire-0.3.so.0");
// X(pw_init) becomes a lookup of "pw_init" stored in library.pw_init.
#define QC_RESOLVE(name) loader.resolve(pipewire, #name, library.name);
    QC_PIPEWIRE_FUNCTIONS(QC_RESOLVE)
#undef QC_RESOLVE
    if (!loader.ok()) {
      failure = loader.failure();
      // Returning normally still completes the call_once, so a failed load is not retried.
      return;
    }
    // Never closed: see the header.
    pipewire.keep();
    library.pw_init(nullptr, nullptr);
    loaded = true;
  });
  if (!loaded) platform::report_missing_library(failure, "Portal screen capture", false);
  return loaded ? &library : nullptr;
}

}  // namespace qc::wayland
