// The graphics services behind the window decoder, in two tables that each
// platform pairs (platform.h): the decoder service (decoder_service.h) makes
// the surfaces FFmpeg decodes into and reads them back into system memory;
// the presenter (video_presenter.h) shows a surface in a window. The decoder
// logic only calls through them and never knows which backend runs.
//
// Handles are opaque: every backend casts them to records of its own.
// Reference-counted objects (surfaces, decoder objects) start with one
// reference owned by the caller.
#pragma once

#include <cstdint>

namespace qc {

struct VideoLibraries;
struct VideoPresenter;
struct VideoDecoderService;
struct VideoSurface;
struct VideoDecoderObject;

// The outcome of a step of opening: which step failed, so that the window
// decoder can record its code and message. The steps are the accelerator's
// (Direct3D 9 and DXVA2); a backend that has other steps reports the nearest.
enum class VideoStatus {
  kOk,
  kLibraryMissing,         // a system library the backend needs (it logged which)
  kDirect3D9Load,          // the Direct3D library
  kDxva2Load,              // the accelerator's library
  kDirect3DCreateMissing,  // the Direct3D library's entry point
  kDeviceManagerMissing,   // the accelerator library's entry point
  kDirect3DObject,
  kDeviceOutOfVideoMemory,  // the device for the window, by the failure's kind
  kDeviceNotAvailable,
  kDeviceLost,
  kDeviceOther,
  kDeviceManager,
  kDeviceBind,
  kDeviceHandle,
  kDecoderService,
  kDecoderGuids,               // the listing of decoder devices
  kNoDecoderDevice,            // none for the codec writes NV12
  kConfigurationsUnavailable,  // the listing of configurations
  kNoConfiguration,            // none of them can be used
  kSurfaces,
  kDecoder,
};

struct VideoRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const VideoRect&) const = default;
};

struct DecoderServiceApi;
struct PresenterApi;

// One platform's pair: the presenter opens first (the accelerator decodes on
// the device it presents with), then the decoder service over it.
struct VideoDeviceApi {
  const DecoderServiceApi* service;
  const PresenterApi* presenter;
};

}  // namespace qc
