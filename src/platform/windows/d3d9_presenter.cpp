#include "platform/windows/d3d9_presenter.h"

#include <new>

#include "platform/console_note.h"
#include "platform/opaque_handles.h"
#include "platform/windows/dxva2_profiles.h"

namespace qc::windows {

namespace {

using platform::as;
using platform::handle;

void free_libraries(VideoLibraries* opaque) {
  Libraries* l = as<Libraries>(opaque);
  if (!l) return;
  if (l->d3d9) l->calls->free_library(l->d3d9);
  if (l->dxva2) l->calls->free_library(l->dxva2);
  delete l;
}

VideoStatus load_libraries(VideoLibraries** libraries) {
  return load_libraries_with(real_d3d9_calls(), libraries);
}

VideoStatus device_status(DeviceCreateResult result) {
  switch (result) {
    case DeviceCreateResult::kOutOfVideoMemory:
      return VideoStatus::kDeviceOutOfVideoMemory;
    case DeviceCreateResult::kNotAvailable:
      return VideoStatus::kDeviceNotAvailable;
    case DeviceCreateResult::kDeviceLost:
      return VideoStatus::kDeviceLost;
    default:
      return VideoStatus::kDeviceOther;
  }
}

void close_presenter(VideoPresenter* opaque) {
  Presenter* p = as<Presenter>(opaque);
  if (!p) return;
  if (p->back_buffer) p->calls->release_surface(p->back_buffer);
  if (p->device) p->calls->release_device(p->device);
  if (p->direct3d) p->calls->release_direct3d(p->direct3d);
  delete p;
}

VideoStatus open_presenter(VideoLibraries* opaque, uint64_t window, uint32_t width, uint32_t height,
                           VideoPresenter** out) {
  *out = nullptr;
  Libraries& l = *as<Libraries>(opaque);
  const D3d9Calls& calls = *l.calls;
  auto* p = new (std::nothrow) Presenter;
  if (!p) return VideoStatus::kDirect3DObject;
  p->calls = &calls;
  p->libraries = &l;
  const auto fail = [&](VideoStatus status) {
    close_presenter(handle<VideoPresenter>(p));
    return status;
  };
  if (!(p->direct3d = calls.create_direct3d(l.d3d9, kDirect3DSdkVersion))) {
    return fail(VideoStatus::kDirect3DObject);
  }

  // The first adapter, which is the one the caller's window is on.
  p->adapter = 0;
  platform::console_note("Using HWAccel device %d", static_cast<int>(p->adapter));

  DisplayMode mode;
  calls.get_adapter_display_mode(p->direct3d, p->adapter, &mode);

  PresentParameters& parameters = p->parameters;
  parameters.back_buffer_width = width;
  parameters.back_buffer_height = height;
  parameters.back_buffer_format = mode.format;
  parameters.back_buffer_count = 0;
  parameters.swap_effect = kSwapEffectDiscard;
  parameters.window = window;
  parameters.windowed = true;
  parameters.enable_auto_depth_stencil = false;
  parameters.flags = kPresentFlagVideo;
  parameters.fullscreen_refresh_rate = 0;
  parameters.presentation_interval = kPresentIntervalImmediate;

  uint32_t caps = 0;
  const bool caps_known = calls.get_device_caps(p->direct3d, 0, &caps);
  p->behaviour_flags = behaviour_flags(caps_known, caps);

  const DeviceCreateResult created = calls.create_device(
      p->direct3d, p->adapter, window, p->behaviour_flags, &parameters, &p->device);
  if (created != DeviceCreateResult::kOk) {
    p->device = nullptr;
    return fail(device_status(created));
  }
  *out = handle<VideoPresenter>(p);
  return VideoStatus::kOk;
}

void draw(VideoPresenter* opaque, VideoSurface* surface, const VideoRect& source) {
  Presenter& p = *as<Presenter>(opaque);
  const D3d9Calls& calls = *p.calls;
  calls.begin_scene(p.device);
  if (p.back_buffer) calls.release_surface(p.back_buffer);
  p.back_buffer = calls.get_back_buffer(p.device);
  const bool drawn =
      surface && p.back_buffer && calls.stretch(p.device, surface, source, p.back_buffer);
  // The stretch covers the whole back buffer; only without it is it cleared.
  if (!drawn) calls.clear(p.device, 0xFF000000u);
  calls.end_scene(p.device);
}

bool present(VideoPresenter* opaque, const VideoRect& region) {
  Presenter& p = *as<Presenter>(opaque);
  return p.calls->present(p.device, region);
}

bool resize_back_buffer(VideoPresenter* opaque, uint32_t width, uint32_t height) {
  Presenter& p = *as<Presenter>(opaque);
  if (p.back_buffer) p.calls->release_surface(p.back_buffer);
  p.back_buffer = nullptr;
  return p.calls->resize_back_buffer(p.device, width, height);
}

bool presenter_lost(VideoPresenter* opaque) {
  Presenter& p = *as<Presenter>(opaque);
  return p.calls->device_lost(p.device);
}

}  // namespace

VideoStatus load_libraries_with(const D3d9Calls& calls, VideoLibraries** out) {
  *out = nullptr;
  auto* l = new (std::nothrow) Libraries;
  if (!l) return VideoStatus::kDirect3D9Load;
  l->calls = &calls;
  const auto fail = [&](VideoStatus status) {
    free_libraries(handle<VideoLibraries>(l));
    return status;
  };
  if (!(l->d3d9 = calls.load_library(VideoLibraryName::kDirect3D9))) {
    return fail(VideoStatus::kDirect3D9Load);
  }
  if (!(l->dxva2 = calls.load_library(VideoLibraryName::kDxva2))) {
    return fail(VideoStatus::kDxva2Load);
  }
  if (!calls.find_entry_point(l->d3d9, VideoEntryPoint::kDirect3DCreate9)) {
    return fail(VideoStatus::kDirect3DCreateMissing);
  }
  if (!calls.find_entry_point(l->dxva2, VideoEntryPoint::kDxva2CreateDirect3DDeviceManager9)) {
    return fail(VideoStatus::kDeviceManagerMissing);
  }
  *out = handle<VideoLibraries>(l);
  return VideoStatus::kOk;
}

const PresenterApi& d3d9_presenter() {
  static const PresenterApi api = {
      .name = "d3d9",
      .load_libraries = load_libraries,
      .free_libraries = free_libraries,
      .open = open_presenter,
      .close = close_presenter,
      .draw = draw,
      .present = present,
      .present_unfinished = nullptr,  // presents whole
      .finish_present = nullptr,
      .resize_back_buffer = resize_back_buffer,
      .lost = presenter_lost,
  };
  return api;
}

}  // namespace qc::windows
