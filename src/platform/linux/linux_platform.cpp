// Linux: the X11 backends for the window decoder and the desktop, the
// kernel's PCI devices for the adapter listing.
#include "platform/linux/pci_display_adapters.h"
#include "platform/platform.h"
#include "platform/x11/x11_desktop_duplication.h"
#include "platform/x11/x11_video_device.h"

namespace qc::platform {

const VideoDeviceApi& video_device() {
  return x11::x11_video_device();
}

std::span<const DesktopDuplicationBackend* const> desktop_duplications() {
  static const DesktopDuplicationBackend* const backends[] = {&x11::desktop_duplication()};
  return backends;
}

std::optional<std::vector<std::string>> display_adapter_descriptions() {
  return sysfs_adapter_descriptions("/sys");
}

}  // namespace qc::platform
