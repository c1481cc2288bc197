// The Direct3D 9 and DXVA2 calls the Windows presenter and decoder service
// make, one entry each, loaded at run time from "d3d9.dll" and "dxva2.dll".
// Gathered in one table so that the setup's every step can be failed on
// purpose: the backend uses the real table, its tests a scripted one. Each
// object is the COM interface it names; a library is its module and the
// entry point found in it. Lists returned by the decoder service are freed
// with free_task_memory.
#pragma once

#include <cstdint>

#include "platform/decoder_service.h"
#include "platform/video_presenter.h"

namespace qc::windows {

struct VideoLibrary;
struct VideoDirect3D;
struct VideoDevice;
struct VideoDeviceManager;

using VideoDeviceHandle = intptr_t;
inline constexpr VideoDeviceHandle kInvalidVideoDeviceHandle = -1;

// Direct3D formats as FourCC values.
inline constexpr uint32_t make_fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kFormatNv12 = make_fourcc('N', 'V', '1', '2');
inline constexpr uint32_t kFormatYv12 = make_fourcc('Y', 'V', '1', '2');
inline constexpr uint32_t kFormatX8R8G8B8 = 22;  // D3DFMT_X8R8G8B8

enum class VideoLibraryName { kDirect3D9, kDxva2 };
enum class VideoEntryPoint { kDirect3DCreate9, kDxva2CreateDirect3DDeviceManager9 };

// The failures of device creation that the decoder tells apart.
enum class DeviceCreateResult { kOk, kOutOfVideoMemory, kNotAvailable, kDeviceLost, kOtherError };

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh_rate = 0;
  uint32_t format = 0;
};

inline constexpr uint32_t kSwapEffectDiscard = 1;
inline constexpr uint32_t kPresentFlagVideo = 0x10;
inline constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;
inline constexpr uint32_t kDevCapsHwTransformAndLight = 0x10000;
inline constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
inline constexpr uint32_t kCreateMultithreaded = 0x4;
inline constexpr uint32_t kCreateFpuPreserve = 0x2;
inline constexpr uint32_t kDirect3DSdkVersion = 32;

// The presentation parameters of a device; `window` is the window it serves.
struct PresentParameters {
  uint32_t back_buffer_width = 0;
  uint32_t back_buffer_height = 0;
  uint32_t back_buffer_format = 0;
  uint32_t back_buffer_count = 0;
  uint32_t multisample_type = 0;
  uint32_t multisample_quality = 0;
  uint32_t swap_effect = 0;
  uint64_t window = 0;
  bool windowed = false;
  bool enable_auto_depth_stencil = false;
  uint32_t auto_depth_stencil_format = 0;
  uint32_t flags = 0;
  uint32_t fullscreen_refresh_rate = 0;
  uint32_t presentation_interval = 0;
};

// What the decoder is made for; members not listed stay 0.
struct VideoDesc {
  uint32_t sample_width = 0;
  uint32_t sample_height = 0;
  uint32_t format = 0;
};

// The accelerator's decoder devices that the decoder setup looks for (the
// rest of the table is in dxva2_profiles).
inline constexpr VideoGuid kModeH264F = {
    0x1b81be69, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
inline constexpr VideoGuid kModeH264E = {
    0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
inline constexpr VideoGuid kModeIntelH264E = {
    0x604f8e68, 0x4951, 0x4c54, {0x88, 0xfe, 0xab, 0xd2, 0x5c, 0x15, 0xb3, 0xd6}};
inline constexpr VideoGuid kModeHevcMain = {
    0x5b11d51b, 0x2f4c, 0x4452, {0xbc, 0xc3, 0x09, 0xf2, 0xa1, 0x16, 0x0c, 0xc0}};
inline constexpr VideoGuid kModeHevcMain10 = {
    0x107af0e0, 0xef1a, 0x4d19, {0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13}};

// The "no encryption" GUID of bitstream configurations.
inline constexpr VideoGuid kNoEncryptGuid = {
    0x1b81beD0, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};

inline constexpr uint64_t kWorkaroundIntelClearVideo = 2;

struct D3d9Calls {
  // Library loader.
  VideoLibrary* (*load_library)(VideoLibraryName library);
  void (*free_library)(VideoLibrary* library);
  bool (*find_entry_point)(VideoLibrary* library, VideoEntryPoint entry_point);
  void (*free_task_memory)(void* memory);

  // The Direct3D object and its device.
  VideoDirect3D* (*create_direct3d)(VideoLibrary* library, uint32_t sdk_version);
  void (*release_direct3d)(VideoDirect3D* direct3d);
  bool (*get_adapter_display_mode)(VideoDirect3D* direct3d, uint32_t adapter, DisplayMode* mode);
  bool (*get_device_caps)(VideoDirect3D* direct3d, uint32_t adapter, uint32_t* device_caps);
  DeviceCreateResult (*create_device)(VideoDirect3D* direct3d, uint32_t adapter,
                                      uint64_t focus_window, uint32_t behaviour_flags,
                                      PresentParameters* parameters, VideoDevice** device);
  void (*release_device)(VideoDevice* device);

  // The device manager and the decoder service.
  bool (*create_device_manager)(VideoLibrary* library, uint32_t* reset_token,
                                VideoDeviceManager** manager);
  void (*release_device_manager)(VideoDeviceManager* manager);
  bool (*reset_device)(VideoDeviceManager* manager, VideoDevice* device, uint32_t reset_token);
  bool (*open_device_handle)(VideoDeviceManager* manager, VideoDeviceHandle* handle);
  void (*close_device_handle)(VideoDeviceManager* manager, VideoDeviceHandle handle);
  bool (*get_decoder_service)(VideoDeviceManager* manager, VideoDeviceHandle handle,
                              VideoDecoderService** service);
  void (*release_decoder_service)(VideoDecoderService* service);

  // Decoder devices, render-target formats and configurations on offer.
  bool (*get_decoder_guids)(VideoDecoderService* service, uint32_t* count, VideoGuid** guids);
  bool (*get_render_targets)(VideoDecoderService* service, const VideoGuid& guid, uint32_t* count,
                             uint32_t** formats);
  bool (*get_decoder_configs)(VideoDecoderService* service, const VideoGuid& guid,
                              const VideoDesc& desc, uint32_t* count, DecoderConfig** configs);

  // back_buffers + 1 surfaces into `surfaces`, one reference each.
  bool (*create_surfaces)(VideoDecoderService* service, uint32_t width, uint32_t height,
                          uint32_t back_buffers, uint32_t format, VideoSurface** surfaces);
  void (*add_ref_surface)(VideoSurface* surface);
  void (*release_surface)(VideoSurface* surface);
  bool (*create_decoder)(VideoDecoderService* service, const VideoGuid& guid, const VideoDesc& desc,
                         const DecoderConfig& config, VideoSurface** surfaces, uint32_t count,
                         VideoDecoderObject** decoder);
  void (*add_ref_decoder)(VideoDecoderObject* decoder);
  void (*release_decoder)(VideoDecoderObject* decoder);

  // Presentation; results are the platform's and may be ignored.
  void (*clear)(VideoDevice* device, uint32_t argb);
  void (*begin_scene)(VideoDevice* device);
  void (*end_scene)(VideoDevice* device);
  VideoSurface* (*get_back_buffer)(VideoDevice* device);  // a new reference, or null
  bool (*stretch)(VideoDevice* device, VideoSurface* source, const VideoRect& source_rect,
                  VideoSurface* destination);  // linear filtering, onto the whole destination
  bool (*present)(VideoDevice* device, const VideoRect& destination);
  // Makes the device's back buffer width x height (its contents are lost);
  // references to the old one stay valid. False leaves the old one in place.
  bool (*resize_back_buffer)(VideoDevice* device, uint32_t width, uint32_t height);
  bool (*device_lost)(VideoDevice* device);
};

const D3d9Calls& real_d3d9_calls();

}  // namespace qc::windows
