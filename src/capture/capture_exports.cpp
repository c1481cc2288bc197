// Exports of the screen capture. The platform's desktop duplication is
// chosen here and nowhere else.
#include "capture/dxgi_screen_cap.h"
#include "frame/export_guard.h"
#if defined(_WIN32)
#include "platform/windows/dxgi_desktop_duplication.h"
#else
#include <cstdlib>
#include <cstring>

#include "platform/wayland/wayland_desktop_duplication.h"
#include "platform/x11/x11_desktop_duplication.h"
#endif

namespace {

qc::capture::DxgiScreenCap* open_platform_screen_cap(int32_t output_index, int32_t kept,
                                                     int32_t* geometry) {
#if defined(_WIN32)
  return qc::capture::open_screen_cap(qc::windows::desktop_duplication(), output_index, kept,
                                      geometry);
#else
  // On Wayland, X11 sees only XWayland's clients: the portal first. Where it
  // is missing or refuses, X11 still serves whatever DISPLAY names; where it
  // answered, an output it did not list does not exist.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if ((wayland && *wayland) || (session && std::strcmp(session, "wayland") == 0)) {
    int32_t listed = 0;
    if (auto* cap = qc::capture::open_screen_cap(qc::wayland::desktop_duplication(), output_index,
                                                 kept, geometry, &listed)) {
      return cap;
    }
    if (listed > 0) return nullptr;
  }
  return qc::capture::open_screen_cap(qc::x11::desktop_duplication(), output_index, kept, geometry);
#endif
}

qc::capture::DxgiScreenCap* object(QcDxgiScreenCap* handle) {
  return reinterpret_cast<qc::capture::DxgiScreenCap*>(handle);
}

}  // namespace

QC_API QcDxgiScreenCap* DxgiScreenCapOpen(int32_t output_index, int32_t kept, int32_t* geometry) {
  return qc::guarded<QcDxgiScreenCap*>(nullptr, [&] {
    return reinterpret_cast<QcDxgiScreenCap*>(
        open_platform_screen_cap(output_index, kept, geometry));
  });
}

QC_API QcBool DxgiScreenCapCapture(QcDxgiScreenCap* cap, uint8_t* destination, int32_t byte_count) {
  return qc::guarded<QcBool>(0, [&] {
    return qc::to_c_bool(qc::capture::capture_screen(object(cap), destination, byte_count));
  });
}

QC_API void DxgiScreenCapClose(QcDxgiScreenCap* cap) {
  qc::guarded_void([&] { qc::capture::close_screen_cap(object(cap)); });
}
