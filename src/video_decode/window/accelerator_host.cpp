#include "video_decode/window/accelerator_host.h"

#include <cstdarg>
#include <cstdio>
#include <new>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "frame/last_error.h"
#include "frame/log_hook.h"
#include "quelmo_codecs.h"
#include "video_decode/video_decoder.h"
#include "video_decode/window/decoder_profiles.h"

namespace qc {

namespace {

// The level of the device's and decoder's setup messages.
constexpr int kSetupLogLevel = AV_LOG_VERBOSE;

// A note on the adapter or a format: the log handler's when one is set, so
// that nothing reaches the host's console; standard output otherwise.
__attribute__((format(printf, 1, 2))) void console_line(const char* format, ...) {
  char line[96];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (!log_to_hook(QC_LOG_INFO, line)) std::printf("%s\n", line);
}

// Records the step's code, logs its message and undoes the device creation.
int fail_device_creation(AcceleratorHost& host, QcWindowError code, const char* message) {
  record_last_error(code);
  av_log(nullptr, kSetupLogLevel, "%s", message);
  teardown_accelerator_host(host);
  return AVERROR(EINVAL);
}

// As above, undoing the decoder creation; the configuration choice logs its
// own message before its code is recorded.
int fail_decoder_creation(AcceleratorHost& host, QcWindowError code,
                          const char* message = nullptr) {
  record_last_error(code);
  if (message) av_log(nullptr, kSetupLogLevel, "%s", message);
  destroy_accelerator_decoder(host);
  return AVERROR(EINVAL);
}

QcWindowError device_creation_code(DeviceCreateResult result) {
  switch (result) {
    case DeviceCreateResult::kOutOfVideoMemory:
      return QC_ERROR_DEVICE_OUT_OF_VIDEO_MEMORY;
    case DeviceCreateResult::kNotAvailable:
      return QC_ERROR_DEVICE_NOT_AVAILABLE;
    case DeviceCreateResult::kDeviceLost:
      return QC_ERROR_DEVICE_LOST;
    default:
      return QC_ERROR_DEVICE_OTHER;
  }
}

int create_device(AcceleratorHost& host, uint64_t window) {
  const VideoDeviceApi& api = *host.api;
  void* memory = host.ffmpeg->mallocz(sizeof(AcceleratorState));
  if (!memory) return AVERROR(ENOMEM);
  host.context =
      std::shared_ptr<AcceleratorState>(new (memory) AcceleratorState{}, [](AcceleratorState* c) {
        c->~AcceleratorState();
        av_free(c);
      });
  AcceleratorState& c = *host.context;
  c.api = &api;
  c.device_handle = kInvalidVideoDeviceHandle;
  host.surface_allocator = pool_get_buffer;

  if (!(c.d3d9_library = api.load_library(VideoLibraryName::kDirect3D9))) {
    return fail_device_creation(host, QC_ERROR_D3D9_LOAD, "Failed to load D3D9 library\n");
  }
  if (!(c.dxva2_library = api.load_library(VideoLibraryName::kDxva2))) {
    return fail_device_creation(host, QC_ERROR_DXVA2_LOAD, "Failed to load DXVA2 library\n");
  }
  if (!api.find_entry_point(c.d3d9_library, VideoEntryPoint::kDirect3DCreate9)) {
    return fail_device_creation(host, QC_ERROR_D3D9_CREATE_MISSING,
                                "Failed to locate Direct3DCreate9\n");
  }
  if (!api.find_entry_point(c.dxva2_library, VideoEntryPoint::kDxva2CreateDirect3DDeviceManager9)) {
    return fail_device_creation(host, QC_ERROR_DEVICE_MANAGER_MISSING,
                                "Failed to locate DXVA2CreateDirect3DDeviceManager9\n");
  }
  if (!(c.d3d9 = api.create_direct3d(c.d3d9_library, kDirect3DSdkVersion))) {
    return fail_device_creation(host, QC_ERROR_D3D9_OBJECT, "Failed to create IDirect3D object\n");
  }

  // The first adapter, which is the one the caller's window is on.
  host.adapter = 0;
  console_line("Using HWAccel device %d", static_cast<int>(host.adapter));

  DisplayMode mode;
  api.get_adapter_display_mode(c.d3d9, host.adapter, &mode);

  PresentParameters& p = host.present_parameters;
  p = PresentParameters{};
  p.back_buffer_width = static_cast<uint32_t>(host.codec_context->coded_width);
  p.back_buffer_height = static_cast<uint32_t>(host.codec_context->coded_height);
  p.back_buffer_format = mode.format;
  p.back_buffer_count = 0;
  p.swap_effect = kSwapEffectDiscard;
  p.window = window;
  p.windowed = true;
  p.enable_auto_depth_stencil = false;
  p.flags = kPresentFlagVideo;
  p.fullscreen_refresh_rate = 0;
  p.presentation_interval = kPresentIntervalImmediate;

  uint32_t caps = 0;
  const bool caps_known = api.get_device_caps(c.d3d9, 0, &caps);
  host.behaviour_flags = behaviour_flags(caps_known, caps);

  const DeviceCreateResult created =
      api.create_device(c.d3d9, host.adapter, window, host.behaviour_flags, &p, &c.device);
  if (created != DeviceCreateResult::kOk) {
    c.device = nullptr;
    return fail_device_creation(host, device_creation_code(created),
                                "Failed to create Direct3D device\n");
  }

  uint32_t reset_token = 0;
  if (!api.create_device_manager(c.dxva2_library, &reset_token, &c.device_manager)) {
    c.device_manager = nullptr;
    return fail_device_creation(host, QC_ERROR_DEVICE_MANAGER,
                                "Failed to create Direct3D device manager\n");
  }
  if (!api.reset_device(c.device_manager, c.device, reset_token)) {
    return fail_device_creation(host, QC_ERROR_DEVICE_BIND,
                                "Failed to bind Direct3D device to device manager\n");
  }
  if (!api.open_device_handle(c.device_manager, &c.device_handle)) {
    c.device_handle = kInvalidVideoDeviceHandle;
    return fail_device_creation(host, QC_ERROR_DEVICE_HANDLE, "Failed to open device handle\n");
  }
  if (!api.get_decoder_service(c.device_manager, c.device_handle, &c.decoder_service)) {
    c.decoder_service = nullptr;
    return fail_device_creation(host, QC_ERROR_DECODER_SERVICE,
                                "Failed to create IDirectXVideoDecoderService\n");
  }

  host.codec_context->hwaccel_context = host.ffmpeg->mallocz(sizeof(AcceleratorContext));
  if (!host.codec_context->hwaccel_context) {
    teardown_accelerator_host(host);
    return AVERROR(EINVAL);
  }
  return 0;
}

bool guid_listed(const VideoGuid* guids, uint32_t count, const VideoGuid& guid) {
  for (uint32_t i = 0; i < count; ++i) {
    if (guids[i] == guid) return true;
  }
  return false;
}

void print_output_format(uint32_t format) {
  if (const D3dFormatName* named = find_d3d_format(format)) {
    console_line("%s is supported for output", named->name);
  } else {
    const char fourcc[4] = {char(format & 0xFF), char((format >> 8) & 0xFF),
                            char((format >> 16) & 0xFF), char((format >> 24) & 0xFF)};
    console_line("%d is supported for output (%4.4s)", static_cast<int>(format), fourcc);
  }
}

// Walks the mode table for the first decoder device of the codec that the
// service offers with NV12 output.
bool find_decoder_device(AcceleratorHost& host, const VideoGuid* guids, uint32_t guid_count,
                         VideoGuid* chosen) {
  const VideoDeviceApi& api = *host.api;
  const AVCodecID codec = host.codec_context->codec_id;
  for (const DecoderProfile& mode : decoder_profile_table()) {
    if (mode.codec != codec || !guid_listed(guids, guid_count, mode.guid)) continue;
    uint32_t format_count = 0;
    uint32_t* formats = nullptr;
    if (!api.get_render_targets(host.context->decoder_service, mode.guid, &format_count,
                                &formats)) {
      continue;
    }
    bool has_nv12 = false;
    for (uint32_t i = 0; i < format_count; ++i) print_output_format(formats[i]);
    for (uint32_t i = 0; i < format_count && !has_nv12; ++i) has_nv12 = formats[i] == kFormatNv12;
    api.free_task_memory(formats);
    if (has_nv12) {
      *chosen = mode.guid;
      return true;
    }
  }
  return false;
}

int choose_config(AcceleratorHost& host, const VideoGuid& guid, const VideoDesc& desc,
                  DecoderConfig* result) {
  const VideoDeviceApi& api = *host.api;
  uint32_t count = 0;
  DecoderConfig* configs = nullptr;
  if (!api.get_decoder_configs(host.context->decoder_service, guid, desc, &count, &configs)) {
    av_log(nullptr, kSetupLogLevel, "Unable to retrieve decoder configurations\n");
    return AVERROR(EINVAL);
  }
  const auto best = choose_decoder_config({configs, count}, host.codec_context->codec_id);
  if (best) *result = configs[*best];
  api.free_task_memory(configs);
  if (!best) {
    av_log(nullptr, kSetupLogLevel, "No valid decoder configuration available\n");
    return AVERROR(EINVAL);
  }
  return 0;
}

// In 64 bits: the coded size is the caller's opening size, unchecked.
uint32_t align_up(int value, int alignment) {
  return static_cast<uint32_t>((int64_t{value} + alignment - 1) / alignment * alignment);
}

int create_decoder(AcceleratorHost& host) {
  const VideoDeviceApi& api = *host.api;
  AcceleratorState& c = *host.context;
  AVCodecContext* codec_context = host.codec_context;

  uint32_t guid_count = 0;
  VideoGuid* guids = nullptr;
  if (!api.get_decoder_guids(c.decoder_service, &guid_count, &guids)) {
    return fail_decoder_creation(host, QC_ERROR_DECODER_GUIDS,
                                 "Failed to retrieve decoder device GUIDs\n");
  }
  VideoGuid guid{};
  const bool found = find_decoder_device(host, guids, guid_count, &guid);
  api.free_task_memory(guids);
  if (!found) {
    return fail_decoder_creation(host, QC_ERROR_NO_DECODER_DEVICE,
                                 "No decoder device for codec found\n");
  }

  VideoDesc desc;
  desc.sample_width = static_cast<uint32_t>(codec_context->coded_width);
  desc.sample_height = static_cast<uint32_t>(codec_context->coded_height);
  desc.format = kFormatNv12;

  DecoderConfig config;
  if (choose_config(host, guid, desc, &config) < 0)
    return fail_decoder_creation(host, QC_ERROR_DECODER_CONFIGURATION);

  const int alignment = surface_alignment(codec_context->codec_id);
  const int count = surface_count(codec_context->codec_id, codec_context->thread_count,
                                  codec_context->active_thread_type);

  // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of surface pointers
  c.surfaces = static_cast<VideoSurface**>(host.ffmpeg->calloc(count, sizeof(VideoSurface*)));
  c.surface_infos = static_cast<SurfaceInfo*>(host.ffmpeg->calloc(count, sizeof(SurfaceInfo)));
  if (!c.surfaces || !c.surface_infos) {
    return fail_decoder_creation(host, QC_ERROR_SURFACE_ARRAYS,
                                 "Unable to allocate surface arrays\n");
  }
  c.count = static_cast<uint32_t>(count);
  c.surface_age = 0;

  if (!api.create_surfaces(c.decoder_service, align_up(codec_context->coded_width, alignment),
                           align_up(codec_context->coded_height, alignment), c.count - 1,
                           kFormatNv12, c.surfaces)) {
    char message[64];
    std::snprintf(message, sizeof message, "Failed to create %d video surfaces\n", count);
    return fail_decoder_creation(host, QC_ERROR_VIDEO_SURFACES, message);
  }
  if (!api.create_decoder(c.decoder_service, guid, desc, config, c.surfaces, c.count, &c.decoder)) {
    c.decoder = nullptr;
    return fail_decoder_creation(host, QC_ERROR_DXVA2_DECODER,
                                 "Failed to create DXVA2 video decoder\n");
  }

  c.decoder_guid = guid;
  c.decoder_config = config;
  c.surface_width = align_up(codec_context->coded_width, alignment);
  c.surface_height = align_up(codec_context->coded_height, alignment);
  auto* accelerator = static_cast<AcceleratorContext*>(codec_context->hwaccel_context);
  accelerator->decoder = c.decoder;
  accelerator->cfg = &c.decoder_config;
  accelerator->surface = c.surfaces;
  accelerator->surface_count = c.count;
  if (guid == kModeIntelH264E) accelerator->workaround |= kWorkaroundIntelClearVideo;
  return 0;
}

void release_surface(void* opaque, uint8_t*) {
  auto* wrapper = static_cast<SurfaceWrapper*>(opaque);
  AcceleratorState& c = *wrapper->context;
  // A pool that was destroyed (a window change) has a count of 0; its
  // surfaces still drop their references.
  if (c.count != 0 && c.count <= 1000) {
    for (uint32_t i = 0; i < c.count; ++i) {
      if (c.surfaces[i] == wrapper->surface) {
        c.surface_infos[i].in_use = 0;
        break;
      }
    }
  }
  c.api->release_surface(wrapper->surface);
  c.api->release_decoder(wrapper->decoder);
  wrapper->~SurfaceWrapper();
  av_free(wrapper);
}

// Whether surfaces made for one format hold pictures of the other: the same
// planes, depths and subsampling. The full-range YUVJ formats differ from
// their plain twins only by the range, which each picture carries itself.
bool same_layout(int a, int b) {
  if (a == b) return true;
  const AVPixFmtDescriptor* x = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a));
  const AVPixFmtDescriptor* y = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(b));
  if (!x || !y || x->nb_components != y->nb_components || x->flags != y->flags ||
      x->log2_chroma_w != y->log2_chroma_w || x->log2_chroma_h != y->log2_chroma_h) {
    return false;
  }
  for (int i = 0; i < x->nb_components; ++i) {
    const AVComponentDescriptor& p = x->comp[i];
    const AVComponentDescriptor& q = y->comp[i];
    if (p.plane != q.plane || p.step != q.step || p.offset != q.offset || p.shift != q.shift ||
        p.depth != q.depth) {
      return false;
    }
  }
  return true;
}

const char* format_name(int format) {
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
  return name ? name : "none";
}

}  // namespace

AcceleratorState::~AcceleratorState() {
  if (d3d9_library) api->free_library(d3d9_library);
  if (dxva2_library) api->free_library(dxva2_library);
}

std::shared_ptr<AcceleratorHost> create_accelerator_host(const VideoDeviceApi& api,
                                                         const FfmpegCalls& ffmpeg,
                                                         AVCodecContext* codec_context,
                                                         uint64_t window, int* result) {
  auto host = std::make_shared<AcceleratorHost>();
  host->api = &api;
  host->ffmpeg = &ffmpeg;
  host->render_region = {0, 0, 1280, 720};
  host->closing = false;
  host->codec_context = codec_context;
  codec_context->opaque = host.get();
  *result = initialise_accelerator_host(*host, window);
  if (*result == 0) codec_context->get_buffer2 = host->surface_allocator;
  return host;
}

int initialise_accelerator_host(AcceleratorHost& host, uint64_t window) {
  if (!host.context) {
    const int result = create_device(host, window);
    if (result < 0) return result;
  }
  AVCodecContext* codec_context = host.codec_context;
  if (codec_context->codec_id == AV_CODEC_ID_H264 &&
      (codec_context->profile & ~FF_PROFILE_H264_CONSTRAINED) > FF_PROFILE_H264_HIGH) {
    av_log(nullptr, kSetupLogLevel, "Unsupported H.264 profile for DXVA2 HWAccel: %d\n",
           codec_context->profile);
    teardown_accelerator_host(host);
    return AVERROR(EINVAL);
  }
  if (host.context->decoder) destroy_accelerator_decoder(host);
  const int result = create_decoder(host);
  if (result < 0) {
    av_log(nullptr, kSetupLogLevel, "Error creating the DXVA2 decoder\n");
    teardown_accelerator_host(host);
    return result;
  }
  return 0;
}

int fit_surface_pool(AcceleratorHost& host) {
  if (!host.context || !host.context->decoder) return 0;
  const AcceleratorState& c = *host.context;
  const AVCodecContext* codec_context = host.codec_context;
  if (codec_context->width <= 0 || codec_context->height <= 0) return 0;
  // The plain decoder's bound, so a hostile stream cannot make the pool huge.
  if (int64_t{codec_context->width} * codec_context->height > kMaxDecodedPixels) {
    av_log(nullptr, AV_LOG_ERROR, "Picture size %dx%d is too large to show\n", codec_context->width,
           codec_context->height);
    return AVERROR(EINVAL);
  }
  const int alignment = surface_alignment(codec_context->codec_id);
  if (align_up(codec_context->coded_width, alignment) <= c.surface_width &&
      align_up(codec_context->coded_height, alignment) <= c.surface_height) {
    return 0;
  }
  // Pictures still held keep their surfaces through their wrappers; the
  // lock keeps a refresh on another thread off the pool while it changes.
  std::lock_guard<FairLock> guard(host.lock);
  destroy_accelerator_decoder(host);
  const int result = create_decoder(host);
  if (result < 0) av_log(nullptr, kSetupLogLevel, "Error creating the DXVA2 decoder\n");
  return result;
}

void destroy_accelerator_decoder(AcceleratorHost& host) {
  if (!host.context) return;
  AcceleratorState& c = *host.context;
  const VideoDeviceApi& api = *host.api;
  if (c.surfaces) {
    for (uint32_t i = 0; i < c.count; ++i) {
      if (c.surfaces[i]) api.release_surface(c.surfaces[i]);
    }
  }
  av_freep(&c.surfaces);
  av_freep(&c.surface_infos);
  c.count = 0;
  c.surface_age = 0;
  c.surface_width = 0;
  c.surface_height = 0;
  if (c.decoder) api.release_decoder(c.decoder);
  c.decoder = nullptr;
}

void teardown_accelerator_host(AcceleratorHost& host) {
  const VideoDeviceApi& api = *host.api;
  host.surface_allocator = nullptr;
  // The presented picture goes back to the pool while the pool exists.
  host.presented.reset();
  if (host.back_buffer) api.release_surface(host.back_buffer);
  host.back_buffer = nullptr;
  if (host.context) {
    AcceleratorState& c = *host.context;
    if (c.decoder || c.surfaces || c.surface_infos) destroy_accelerator_decoder(host);
    if (c.decoder_service) api.release_decoder_service(c.decoder_service);
    c.decoder_service = nullptr;
    if (c.device_manager && c.device_handle != kInvalidVideoDeviceHandle) {
      api.close_device_handle(c.device_manager, c.device_handle);
    }
    c.device_handle = kInvalidVideoDeviceHandle;
    if (c.device_manager) api.release_device_manager(c.device_manager);
    c.device_manager = nullptr;
    if (c.device) api.release_device(c.device);
    c.device = nullptr;
    if (c.d3d9) api.release_direct3d(c.d3d9);
    c.d3d9 = nullptr;
    host.context.reset();
  }
  if (host.codec_context) av_freep(&host.codec_context->hwaccel_context);
  host.present_parameters.window = 0;
}

int pool_get_buffer(AVCodecContext* codec_context, AVFrame* frame, int) {
  auto* host = static_cast<AcceleratorHost*>(codec_context->opaque);
  if (host->closing) return 0;
  // A stream the surfaces cannot hold (10 bits, other chroma, a format the
  // format callback refused) fails its decode call, and only that: a later
  // stream in a format the surfaces hold decodes again.
  if (frame->format == AV_PIX_FMT_NONE || !same_layout(frame->format, host->output_format)) {
    av_log(nullptr, AV_LOG_ERROR, "Picture format %s does not fit the %s surfaces\n",
           format_name(frame->format), format_name(host->output_format));
    return AVERROR(EINVAL);
  }
  if (!host->context || host->context->count == 0) return AVERROR(EINVAL);
  AcceleratorState& c = *host->context;

  int chosen = -1;
  for (uint32_t i = 0; i < c.count; ++i) {
    if (c.surface_infos[i].in_use) continue;
    if (chosen < 0 || c.surface_infos[i].age < c.surface_infos[chosen].age) chosen = int(i);
  }
  if (chosen < 0) {
    av_log(nullptr, AV_LOG_ERROR, "No free DXVA2 surface!\n");
    return AVERROR(ENOMEM);
  }

  void* memory = host->ffmpeg->mallocz(sizeof(SurfaceWrapper));
  if (!memory) return AVERROR(ENOMEM);
  auto* wrapper = new (memory) SurfaceWrapper{};
  VideoSurface* surface = c.surfaces[chosen];
  frame->buf[0] = host->ffmpeg->buffer_create(reinterpret_cast<uint8_t*>(surface), 0,
                                              release_surface, wrapper, AV_BUFFER_FLAG_READONLY);
  if (!frame->buf[0]) {
    wrapper->~SurfaceWrapper();
    av_free(wrapper);
    return AVERROR(ENOMEM);
  }
  wrapper->context = host->context;
  wrapper->surface = surface;
  host->api->add_ref_surface(surface);
  wrapper->decoder = c.decoder;
  host->api->add_ref_decoder(c.decoder);

  c.surface_infos[chosen].in_use = 1;
  c.surface_infos[chosen].age = c.surface_age++;

  const int attached = host->api->attach_surface(surface, frame);
  if (attached < 0) {
    av_buffer_unref(&frame->buf[0]);
    return attached;
  }
  return 0;
}

VideoSurface* surface_of_picture(const AVFrame* picture) {
  // The pool's buffers carry the surface as their data, with a size of 0 and
  // the wrapper as their opaque value; no other buffer of this decoder does.
  const AVBufferRef* buffer = picture ? picture->buf[0] : nullptr;
  if (!buffer || buffer->size != 0) return nullptr;
  const auto* wrapper = static_cast<const SurfaceWrapper*>(av_buffer_get_opaque(buffer));
  if (!wrapper) return nullptr;
  auto* surface = reinterpret_cast<VideoSurface*>(buffer->data);
  return wrapper->surface == surface ? surface : nullptr;
}

}  // namespace qc
