// Linux: the X11 backend for the window decoder, the Wayland session's
// portal or the X display for the desktop, the kernel's PCI devices for the
// adapter listing.
#include <cstdlib>
#include <cstring>

#include "platform/linux/pci_display_adapters.h"
#include "platform/linux/software_decoder_service.h"
#include "platform/platform.h"
#include "platform/wayland/wayland_desktop_duplication.h"
#include "platform/x11/x11_desktop_duplication.h"
#include "platform/x11/x11_video_device.h"

namespace qc::platform {

// The software decoder service, shown by the X11 presenter.
const VideoDeviceApi& video_device() {
  static const VideoDeviceApi api = {&software::decoder_service(), &x11::presenter()};
  return api;
}

// On Wayland, X11 sees only XWayland's clients: the portal first. Where it
// is missing or refuses, X11 still serves whatever DISPLAY names; where it
// answered, an output it did not list does not exist. Asked at each opening.
std::span<const DesktopDuplicationBackend* const> desktop_duplications() {
  static const DesktopDuplicationBackend* const wayland_first[] = {&wayland::desktop_duplication(),
                                                                   &x11::desktop_duplication()};
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if ((wayland && *wayland) || (session && std::strcmp(session, "wayland") == 0)) {
    return wayland_first;
  }
  return std::span(wayland_first).subspan(1);
}

std::optional<std::vector<std::string>> display_adapter_descriptions() {
  return sysfs_adapter_descriptions("/sys");
}

}  // namespace qc::platform
