// The Windows presenter: a Direct3D 9 device for the caller's window, whose
// back buffer a DXVA2 surface is stretched onto and presented from. Its
// libraries record holds "d3d9.dll" and "dxva2.dll" and the call table the
// presenter and the decoder service (dxva2_decoder_service.h) go through.
#pragma once

#include "platform/video_presenter.h"
#include "platform/windows/d3d9_calls.h"

namespace qc::windows {

struct Libraries {
  const D3d9Calls* calls = nullptr;
  VideoLibrary* d3d9 = nullptr;
  VideoLibrary* dxva2 = nullptr;
};

struct Presenter {
  const D3d9Calls* calls = nullptr;
  Libraries* libraries = nullptr;
  VideoDirect3D* direct3d = nullptr;
  VideoDevice* device = nullptr;
  PresentParameters parameters{};
  uint32_t adapter = 0;
  uint32_t behaviour_flags = 0;
  // The device's back buffer as last fetched for a drawing; released before
  // the next is fetched, and with the presenter.
  VideoSurface* back_buffer = nullptr;
};

const PresenterApi& d3d9_presenter();

// The libraries loaded through `calls` instead of the platform's: every
// object made from them later goes through the same table.
VideoStatus load_libraries_with(const D3d9Calls& calls, VideoLibraries** libraries);

}  // namespace qc::windows
