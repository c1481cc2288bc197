/*
 * Builds a DXVA2 decoder on the presenter's Direct3D 9 device and hands it to the rest of the
 * program as a table of functions. Opening a service binds a device manager to that device and
 * keeps the result behind an opaque handle. A pool request on that handle then settles the decoder
 * device, the configuration, the surfaces and the decoder object, in that order, since each choice
 * feeds the next. Reading pictures back runs separately through FFmpeg: a device, then a frames
 * context on it, then a transfer for each picture. The service handle must stay open while pools
 * are being created from it.
 */
#include "platform/windows/dxva2_decoder_service.h"

#include <new>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
}

#include "platform/console_note.h"
#include "platform/opaque_handles.h"
#include "platform/windows/d3d9_presenter.h"
#include "platform/windows/dxva2_profiles.h"

namespace qc::windows {

namespace {

using platform::as;
using platform::handle;

// The state behind the opaque service handle. Members stay null or invalid until their step of the
// opening succeeds, so a half-built object can be closed like a finished one. The call table is
// borrowed from the libraries object and has to outlive this.
struct Service {
  const D3d9Calls* calls = nullptr;
  VideoDeviceManager* device_manager = nullptr;
  VideoDeviceHandle device_handle = kInvalidVideoDeviceHandle;
  VideoDecoderService* service = nullptr;
};

// Undoes the opening in reverse: the decoder service, then the device handle, which needs the
// manager to close it, then the manager itself. Null is accepted, and steps that were never
// reached are skipped.
void close_service(VideoDecoderService* opaque) {
  Service* s = as<Service>(opaque);
  if (!s) return;
  const D3d9Calls& calls = *s->calls;
  if (s->service) calls.release_decoder_service(s->service);
  if (s->device_manager && s->device_handle != kInvalidVideoDeviceHandle) {
    calls.close_device_handle(s->device_manager, s->device_handle);
  }
  if (s->device_manager) calls.release_device_manager(s->device_manager);
  delete s;
}

// Runs four dependent steps, each with its own status, so the caller can tell which one failed.
// The output stays null unless all of them succeed.
VideoStatus open_service(VideoLibraries* libraries, VideoPresenter* presenter,
                         VideoDecoderService** out) {
  *out = nullptr;
  Libraries& l = *as<Libraries>(libraries);
  Presenter& p = *as<Presenter>(presenter);
  const D3d9Calls& calls = *l.calls;
  auto* s = new (std::nothrow) Service;
  if (!s) return VideoStatus::kDeviceManager;
  s->calls = &calls;
  // Closes whatever has been built so far; the failing step must first put its own member back to
  // null or invalid, or close_service would release something that was never obtained.
  const auto fail = [&](VideoStatus status) {
    close_service(handle<VideoDecoderService>(s));
    return status;
  };
  uint32_t reset_token = 0;
  if (!calls.create_device_manager(l.dxva2, &reset_token, &s->device_manager)) {
    s->device_manager = nullptr;
    return fail(VideoStatus::kDeviceManager);
  }
  // The token comes from creating the manager and ties this call to it; the presenter's device
  // must therefore exist before a service is opened.
  if (!calls.reset_device(s->device_manager, p.device, reset_token)) {
    return fail(VideoStatus::kDeviceBind);
  }
  if (!calls.open_device_handle(s->device_manager, &s->device_handle)) {
    s->device_handle = kInvalidVideoDeviceHandle;
    return fail(VideoStatus::kDeviceHandle);
  }
  if (!calls.get_decoder_service(s->device_manager, s->device_handle, &s->service)) {
    s->service = nullptr;
    return fail(VideoStatus::kDecoderService);
  }
  *out = handle<VideoDecoderService>(s);
  return VideoStatus::kOk;
}

bool guid_listed(const VideoGuid* guids, uint32_t count, const VideoGuid& guid) {
  for (uint32_t i = 0; i < count; ++i) {
    if (guids[i] == guid) return true;
  }
  return false;
}

// Prints a format by its table name, or else as a number with its four bytes as characters, lowest
// byte first: 0x32595559 gives 844715353 and YUY2. The array has no terminating NUL, so the
// precision in %4.4s is what stops the read after four characters.
void note_output_format(uint32_t format) {
  if (const D3dFormatName* named = find_d3d_format(format)) {
    platform::console_note("%s is supported for output", named->name);
  } else {
    const char fourcc[4] = {char(format & 0xFF), char((format >> 8) & 0xFF),
                            char((format >> 16) & 0xFF), char((format >> 24) & 0xFF)};
    platform::console_note("%d is supported for output (%4.4s)", static_cast<int>(format), fourcc);
  }
}

// Walks the mode table for the first decoder device of the codec that the
// service offers with NV12 output.
bool find_decoder_device(const Service& s, AVCodecID codec, const VideoGuid* guids,
                         uint32_t guid_count, VideoGuid* chosen) {
  const D3d9Calls& calls = *s.calls;
  // The table is the outer loop, so its order decides between several usable devices, not the
  // order in which the driver lists them. A row whose render targets can't be read is passed over
  // and the search goes on.
  for (const DecoderProfile& mode : decoder_profile_table()) {
    if (mode.codec != codec || !guid_listed(guids, guid_count, mode.guid)) continue;
    uint32_t format_count = 0;
    uint32_t* formats = nullptr;
    if (!calls.get_render_targets(s.service, mode.guid, &format_count, &formats)) continue;
    bool has_nv12 = false;
    // A loop of its own, because the NV12 search below stops at the first match and would leave
    // later formats out of the console.
    for (uint32_t i = 0; i < format_count; ++i) note_output_format(formats[i]);
    for (uint32_t i = 0; i < format_count && !has_nv12; ++i) has_nv12 = formats[i] == kFormatNv12;
    calls.free_task_memory(formats);
    if (has_nv12) {
      *chosen = mode.guid;
      return true;
    }
  }
  return false;
}

// Copies the winning configuration out before the array is freed, as the index is meaningless
// afterwards. When none scores, the result is left untouched and the status says so.
VideoStatus choose_config(const Service& s, AVCodecID codec, const VideoGuid& guid,
                          const VideoDesc& desc, DecoderConfig* result) {
  uint32_t count = 0;
  DecoderConfig* configs = nullptr;
  if (!s.calls->get_decoder_configs(s.service, guid, desc, &count, &configs)) {
    return VideoStatus::kConfigurationsUnavailable;
  }
  const auto best = choose_decoder_config({configs, count}, codec);
  if (best) *result = configs[*best];
  s.calls->free_task_memory(configs);
  return best ? VideoStatus::kOk : VideoStatus::kNoConfiguration;
}

// Fills the caller's array, which needs room for request.count surfaces, and writes the pool only
// once the decoder exists. The stream description uses the coded size, while the surfaces are
// allocated with the request's separate surface size.
VideoStatus create_pool(VideoDecoderService* opaque, const PoolRequest& request,
                        VideoSurface** surfaces, VideoPool* pool) {
  const Service& s = *as<Service>(opaque);
  const D3d9Calls& calls = *s.calls;

  uint32_t guid_count = 0;
  VideoGuid* guids = nullptr;
  if (!calls.get_decoder_guids(s.service, &guid_count, &guids)) {
    return VideoStatus::kDecoderGuids;
  }
  VideoGuid guid{};
  const bool found = find_decoder_device(s, request.codec, guids, guid_count, &guid);
  calls.free_task_memory(guids);
  if (!found) return VideoStatus::kNoDecoderDevice;

  VideoDesc desc;
  desc.sample_width = request.coded_width;
  desc.sample_height = request.coded_height;
  desc.format = kFormatNv12;

  DecoderConfig config;
  const VideoStatus chosen = choose_config(s, request.codec, guid, desc, &config);
  if (chosen != VideoStatus::kOk) return chosen;

  // DXVA2 takes the number of back buffers and creates one surface more, so a count of 8 is passed
  // as 7. The count must be at least 1.
  if (!calls.create_surfaces(s.service, request.surface_width, request.surface_height,
                             request.count - 1, kFormatNv12, surfaces)) {
    return VideoStatus::kSurfaces;
  }
  VideoDecoderObject* decoder = nullptr;
  if (!calls.create_decoder(s.service, guid, desc, config, surfaces, request.count, &decoder)) {
    // Without a decoder the surfaces have no use, so they are released here and their slots
    // cleared; the caller has nothing to give back after this failure.
    for (uint32_t i = 0; i < request.count; ++i) {
      if (surfaces[i]) calls.release_surface(surfaces[i]);
      surfaces[i] = nullptr;
    }
    return VideoStatus::kDecoder;
  }
  *pool = VideoPool{};
  pool->decoder = decoder;
  pool->guid = guid;
  pool->config = config;
  if (guid == kModeIntelH264E) pool->workaround = kWorkaroundIntelClearVideo;
  return VideoStatus::kOk;
}

// This and the next three functions receive no service, so they go through the real call table
// instead of the one stored in the service.
void add_ref_surface(VideoSurface* surface) {
  real_d3d9_calls().add_ref_surface(surface);
}
void release_surface(VideoSurface* surface) {
  real_d3d9_calls().release_surface(surface);
}
void add_ref_decoder(VideoDecoderObject* decoder) {
  real_d3d9_calls().add_ref_decoder(decoder);
}
void release_decoder(VideoDecoderObject* decoder) {
  real_d3d9_calls().release_decoder(decoder);
}

// ---- FFmpeg's DXVA2 acceleration and the download ----

AVPixelFormat choose_picture_format(const AVPixelFormat* offered) {
  for (const AVPixelFormat* f = offered; f && *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_DXVA2_VLD) return *f;
  }
  return AV_PIX_FMT_NONE;
}

// FFmpeg's DXVA2 pictures carry their surface in data[3].
int attach_surface(VideoSurface* surface, AVFrame* picture) {
  picture->data[3] = reinterpret_cast<uint8_t*>(surface);
  return 0;
}

int create_download_device(AVBufferRef** device) {
  return av_hwdevice_ctx_create(device, AV_HWDEVICE_TYPE_DXVA2, nullptr, nullptr, 0);
}

// Describes NV12 pictures held in DXVA2 surfaces. The fields must be set before
// av_hwframe_ctx_init, which reads them. The caller owns the returned reference; on failure the
// context is dropped and the output is not written.
int create_download_frames(AVBufferRef* device, int width, int height, AVBufferRef** frames) {
  AVBufferRef* made = av_hwframe_ctx_alloc(device);
  if (!made) return AVERROR(ENOMEM);
  auto* context = reinterpret_cast<AVHWFramesContext*>(made->data);
  context->format = AV_PIX_FMT_DXVA2_VLD;
  context->sw_format = AV_PIX_FMT_NV12;
  context->width = width;
  context->height = height;
  const int result = av_hwframe_ctx_init(made);
  if (result < 0) {
    av_buffer_unref(&made);
    return result;
  }
  *frames = made;
  return 0;
}

// FFmpeg finds the transfer functions through the picture's frames context, so any earlier one is
// replaced by a new reference to the given context. The picture keeps that reference after the
// call. If it can't be made, the picture is left with no context.
int download(AVBufferRef* frames, AVFrame* picture, AVFrame* nv12) {
  av_buffer_unref(&picture->hw_frames_ctx);
  picture->hw_frames_ctx = av_buffer_ref(frames);
  if (!picture->hw_frames_ctx) return AVERROR(ENOMEM);
  return av_hwframe_transfer_data(nv12, picture, 0);
}

}  // namespace

const DecoderServiceApi& dxva2_decoder_service() {
  static const DecoderServiceApi api = {
      .name = "dxva2",
      .open = open_service,
      .close = close_service,
      .create_pool = create_pool,
      .add_ref_surface = add_ref_surface,
      .release_surface = release_surface,
      .add_ref_decoder = add_ref_decoder,
      .release_decoder = release_decoder,
      .choose_picture_format = choose_picture_format,
      .attach_surface = attach_surface,
      .create_download_device = create_download_device,
      .create_download_frames = create_download_frames,
      .download = download,
  };
  return api;
}

}  // namespace qc::windows
