// Windows: Direct3D 9 and DXVA2 for the window decoder, DXGI output
// duplication for the desktop and DXGI's adapters for the listing.
#include "platform/platform.h"
#include "platform/windows/d3d9_presenter.h"
#include "platform/windows/dxgi_adapters.h"
#include "platform/windows/dxgi_desktop_duplication.h"
#include "platform/windows/dxva2_decoder_service.h"

namespace qc::platform {

// DXVA2's decoder service on the presenter's Direct3D 9 device.
const VideoDeviceApi& video_device() {
  static const VideoDeviceApi api = {&windows::dxva2_decoder_service(), &windows::d3d9_presenter()};
  return api;
}

std::span<const DesktopDuplicationBackend* const> desktop_duplications() {
  static const DesktopDuplicationBackend* const backends[] = {&windows::desktop_duplication()};
  return backends;
}

std::optional<std::vector<std::string>> display_adapter_descriptions() {
  return windows::list_adapter_descriptions();
}

}  // namespace qc::platform
