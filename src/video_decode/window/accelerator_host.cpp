/*
 * Builds and runs the DXVA2 decoding behind one window: it opens the device, makes the decoder
 * object with a pool of surfaces, and lends those surfaces to FFmpeg as picture buffers.
 * Initialisation creates the shared state once and then the decoder, which can be destroyed and
 * made again on the same device when the stream outgrows its surfaces. pool_get_buffer wraps a
 * free surface in a buffer whose release callback returns it to the pool. Host and wrappers share
 * the state, so a picture may outlive its pool and its host. A failed setup step undoes what was
 * made before it returns.
 */
#include "video_decode/window/accelerator_host.h"

#include <cstdio>
#include <new>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "frame/last_error.h"
#include "quelmo_codecs.h"
#include "video_decode/video_decoder.h"
#include "video_decode/window/pool_size.h"

namespace qc {

namespace {

// The level of the device's and decoder's setup messages.
constexpr int kSetupLogLevel = AV_LOG_VERBOSE;

struct StepFailure {
  QcWindowError code;
  const char* message;  // null: the caller writes its own
};

// Several statuses share one side of the pair: the three named device failures differ only in
// code, the two configuration failures only in message. kOk, kDeviceOther and values outside the
// enum end at the general device error after the switch.
StepFailure failure_of(VideoStatus status) {
  switch (status) {
    case VideoStatus::kLibraryMissing:
      return {QC_ERROR_LIBRARY_MISSING, "Failed to load a system library of the video device\n"};
    case VideoStatus::kDirect3D9Load:
      return {QC_ERROR_D3D9_LOAD, "Failed to load D3D9 library\n"};
    case VideoStatus::kDxva2Load:
      return {QC_ERROR_DXVA2_LOAD, "Failed to load DXVA2 library\n"};
    case VideoStatus::kDirect3DCreateMissing:
      return {QC_ERROR_D3D9_CREATE_MISSING, "Failed to locate Direct3DCreate9\n"};
    case VideoStatus::kDeviceManagerMissing:
      return {QC_ERROR_DEVICE_MANAGER_MISSING,
              "Failed to locate DXVA2CreateDirect3DDeviceManager9\n"};
    case VideoStatus::kDirect3DObject:
      return {QC_ERROR_D3D9_OBJECT, "Failed to create IDirect3D object\n"};
    case VideoStatus::kDeviceOutOfVideoMemory:
      return {QC_ERROR_DEVICE_OUT_OF_VIDEO_MEMORY, "Failed to create Direct3D device\n"};
    case VideoStatus::kDeviceNotAvailable:
      return {QC_ERROR_DEVICE_NOT_AVAILABLE, "Failed to create Direct3D device\n"};
    case VideoStatus::kDeviceLost:
      return {QC_ERROR_DEVICE_LOST, "Failed to create Direct3D device\n"};
    case VideoStatus::kDeviceManager:
      return {QC_ERROR_DEVICE_MANAGER, "Failed to create Direct3D device manager\n"};
    case VideoStatus::kDeviceBind:
      return {QC_ERROR_DEVICE_BIND, "Failed to bind Direct3D device to device manager\n"};
    case VideoStatus::kDeviceHandle:
      return {QC_ERROR_DEVICE_HANDLE, "Failed to open device handle\n"};
    case VideoStatus::kDecoderService:
      return {QC_ERROR_DECODER_SERVICE, "Failed to create IDirectXVideoDecoderService\n"};
    case VideoStatus::kDecoderGuids:
      return {QC_ERROR_DECODER_GUIDS, "Failed to retrieve decoder device GUIDs\n"};
    case VideoStatus::kNoDecoderDevice:
      return {QC_ERROR_NO_DECODER_DEVICE, "No decoder device for codec found\n"};
    case VideoStatus::kConfigurationsUnavailable:
      return {QC_ERROR_DECODER_CONFIGURATION, "Unable to retrieve decoder configurations\n"};
    case VideoStatus::kNoConfiguration:
      return {QC_ERROR_DECODER_CONFIGURATION, "No valid decoder configuration available\n"};
    case VideoStatus::kSurfaces:
      // The text needs the number of surfaces, which create_decoder knows, so the caller must pass
      // its own.
      return {QC_ERROR_VIDEO_SURFACES, nullptr};
    case VideoStatus::kDecoder:
      return {QC_ERROR_DXVA2_DECODER, "Failed to create DXVA2 video decoder\n"};
    case VideoStatus::kOk:
    case VideoStatus::kDeviceOther:
      break;
  }
  return {QC_ERROR_DEVICE_OTHER, "Failed to create Direct3D device\n"};
}

// Records the step's code and logs its message.
void record_failure(VideoStatus status, const char* message = nullptr) {
  // A given message wins over the table's; kSurfaces has none there, and a null string must not
  // reach %s.
  const StepFailure failure = failure_of(status);
  record_last_error(failure.code);
  av_log(nullptr, kSetupLogLevel, "%s", message ? message : failure.message);
}

// As above, undoing the device creation.
int fail_device_creation(AcceleratorHost& host, VideoStatus status) {
  // The teardown checks each handle, so this works after any step of create_device, provided the
  // handle of the failed step was set to null first.
  record_failure(status);
  teardown_accelerator_host(host);
  return AVERROR(EINVAL);
}

// Opens libraries, presenter and decoder service in that order, since each call takes the results
// of the ones before. Returns 0 or a negative error, with host.context empty again on failure.
int create_device(AcceleratorHost& host, uint64_t window) {
  const VideoDeviceApi& api = *host.api;
  void* memory = host.ffmpeg->mallocz(sizeof(AcceleratorState));
  if (!memory) return AVERROR(ENOMEM);
  // The memory comes from FFmpeg's allocator and the object from placement new, so the deleter has
  // to run the destructor and av_free separately; a plain delete would not match.
  host.context =
      std::shared_ptr<AcceleratorState>(new (memory) AcceleratorState{}, [](AcceleratorState* c) {
        c->~AcceleratorState();
        av_free(c);
      });
  AcceleratorState& c = *host.context;
  c.api = &api;
  host.surface_allocator = pool_get_buffer;

  VideoStatus status = api.presenter->load_libraries(&c.libraries);
  if (status != VideoStatus::kOk) {
    // Cleared so that the state's destructor, which runs during the teardown, does not try to
    // unload libraries that failed to load.
    c.libraries = nullptr;
    return fail_device_creation(host, status);
  }
  // The back buffer has the opening's coded size.
  host.device_width = static_cast<uint32_t>(host.codec_context->coded_width);
  host.device_height = static_cast<uint32_t>(host.codec_context->coded_height);
  status =
      api.presenter->open(c.libraries, window, host.device_width, host.device_height, &c.presenter);
  if (status != VideoStatus::kOk) {
    // Likewise null, or the teardown would close a presenter that did not open.
    c.presenter = nullptr;
    return fail_device_creation(host, status);
  }
  host.window = window;
  status = api.service->open(c.libraries, c.presenter, &c.decoder_service);
  if (status != VideoStatus::kOk) {
    c.decoder_service = nullptr;
    return fail_device_creation(host, status);
  }

  // Starts zeroed; create_decoder fills it in and the teardown frees it.
  host.codec_context->hwaccel_context = host.ffmpeg->mallocz(sizeof(AcceleratorContext));
  if (!host.codec_context->hwaccel_context) {
    teardown_accelerator_host(host);
    return AVERROR(EINVAL);
  }
  return 0;
}

// In 64 bits: the coded size is the caller's opening size, unchecked.
uint32_t align_up(int value, int alignment) {
  // 1080 at an alignment of 16 gives 1095 / 16 = 68, times 16 = 1088; at 128 it gives 1152. Adding
  // alignment - 1 before dividing leaves exact multiples unchanged.
  return static_cast<uint32_t>((int64_t{value} + alignment - 1) / alignment * alignment);
}

// Records the step's code, logs its message and undoes the decoder creation.
int fail_decoder_creation(AcceleratorHost& host, VideoStatus status,
                          const char* message = nullptr) {
  record_failure(status, message);
  destroy_accelerator_decoder(host);
  return AVERROR(EINVAL);
}

// Makes the pool and decoder object and publishes them in FFmpeg's accelerator context. It expects
// an open decoder service, an allocated hwaccel_context and no existing pool, because it
// overwrites the pointers without releasing them.
int create_decoder(AcceleratorHost& host) {
  AcceleratorState& c = *host.context;
  AVCodecContext* codec_context = host.codec_context;

  const int alignment = surface_alignment(codec_context->codec_id);
  const int count = surface_count(codec_context->codec_id, codec_context->thread_count,
                                  codec_context->active_thread_type);

  // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of surface pointers
  c.surfaces = static_cast<VideoSurface**>(host.ffmpeg->calloc(count, sizeof(VideoSurface*)));
  c.surface_infos = static_cast<SurfaceInfo*>(host.ffmpeg->calloc(count, sizeof(SurfaceInfo)));
  if (!c.surfaces || !c.surface_infos) {
    record_last_error(QC_ERROR_SURFACE_ARRAYS);
    av_log(nullptr, kSetupLogLevel, "Unable to allocate surface arrays\n");
    destroy_accelerator_decoder(host);
    return AVERROR(EINVAL);
  }
  // Set before the pool is created, so that on failure destroy_accelerator_decoder walks the whole
  // array and releases any surfaces already in it. The zeroed allocation makes unfilled entries
  // null, and those are skipped.
  c.count = static_cast<uint32_t>(count);
  c.surface_age = 0;

  PoolRequest request;
  request.codec = codec_context->codec_id;
  request.coded_width = static_cast<uint32_t>(codec_context->coded_width);
  request.coded_height = static_cast<uint32_t>(codec_context->coded_height);
  // The request carries both the true coded size and the aligned surface size: 1920x1080 H.264
  // asks for 1920x1088 surfaces.
  request.surface_width = align_up(codec_context->coded_width, alignment);
  request.surface_height = align_up(codec_context->coded_height, alignment);
  request.count = c.count;
  VideoPool pool;
  const VideoStatus status =
      host.api->service->create_pool(c.decoder_service, request, c.surfaces, &pool);
  if (status == VideoStatus::kSurfaces) {
    char message[64];
    std::snprintf(message, sizeof message, "Failed to create %d video surfaces\n", count);
    return fail_decoder_creation(host, status, message);
  }
  if (status != VideoStatus::kOk) return fail_decoder_creation(host, status);

  c.decoder = pool.decoder;
  c.decoder_guid = pool.guid;
  c.decoder_config = pool.config;
  c.surface_width = request.surface_width;
  c.surface_height = request.surface_height;
  auto* accelerator = static_cast<AcceleratorContext*>(codec_context->hwaccel_context);
  accelerator->decoder = c.decoder;
  // FFmpeg keeps this pointer, so it refers to the copy in the shared state, not to the local pool
  // that ends with this function.
  accelerator->cfg = &c.decoder_config;
  accelerator->surface = c.surfaces;
  accelerator->surface_count = c.count;
  // Added to the bits already set, which survive a remake of the pool on the same device.
  accelerator->workaround |= pool.workaround;
  return 0;
}

// FFmpeg's free callback for a pool buffer, run when the last reference to that buffer goes. It
// marks the pool entry free, drops the two references taken by pool_get_buffer and deletes the
// wrapper.
void release_surface(void* opaque, uint8_t*) {
  auto* wrapper = static_cast<SurfaceWrapper*>(opaque);
  AcceleratorState& c = *wrapper->context;
  // A pool that was destroyed (a window change) has a count of 0; its
  // surfaces still drop their references.
  if (c.count != 0 && c.count <= 1000) {
    for (uint32_t i = 0; i < c.count; ++i) {
      // Matched by pointer, not index: after fit_surface_pool has made a new pool, an old surface
      // finds no entry there and only drops its references.
      if (c.surfaces[i] == wrapper->surface) {
        c.surface_infos[i].in_use = 0;
        break;
      }
    }
  }
  c.api->service->release_surface(wrapper->surface);
  c.api->service->release_decoder(wrapper->decoder);
  // Must come after both releases: this drops the wrapper's share of the state, and the last share
  // to go unloads the libraries.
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
    // NV12 and planar 4:2:0 pass the checks above but part here: the second component has a step
    // of 2 bytes in NV12 and 1 in the planar format.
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
  // The name is null for an unknown format, which the log's %s must not receive.
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
  return name ? name : "none";
}

}  // namespace

// Runs when the last holder lets go, be it the host or a late picture. Libraries are null when
// loading them failed.
AcceleratorState::~AcceleratorState() {
  if (libraries) api->presenter->free_libraries(libraries);
}

// The codec context receives a plain pointer to the host in opaque, which pool_get_buffer casts
// back, so the host must outlive the decoding done with that context. get_buffer2 is replaced only
// after success; otherwise the context keeps its previous allocator.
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

// Can be called again on a live host: an existing device is kept, and just the decoder and pool
// are made anew. On failure everything is torn down, including a device that was already there.
int initialise_accelerator_host(AcceleratorHost& host, uint64_t window) {
  if (!host.context) {
    const int result = create_device(host, window);
    if (result < 0) return result;
  }
  AVCodecContext* codec_context = host.codec_context;
  // Clearing the constrained flag lets constrained baseline compare as plain baseline, 66. High,
  // 100, passes; High 10, 110, is refused; an unknown profile is negative and passes.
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

// Keeps the pool while the aligned coded size fits in both directions, so a smaller stream goes on
// using the larger surfaces. When H.264 goes from 1280x720 to 1920x1080, 1088 exceeds 720 and the
// pool is remade.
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

// Drops the pool's own references to its surfaces and the decoder. It works on a half-made pool
// and when called twice, as pointers are checked first and left null.
void destroy_accelerator_decoder(AcceleratorHost& host) {
  if (!host.context) return;
  AcceleratorState& c = *host.context;
  const DecoderServiceApi& service = *host.api->service;
  if (c.surfaces) {
    for (uint32_t i = 0; i < c.count; ++i) {
      if (c.surfaces[i]) service.release_surface(c.surfaces[i]);
    }
  }
  av_freep(&c.surfaces);
  av_freep(&c.surface_infos);
  // A count of 0 tells release_surface and pool_get_buffer that the arrays are gone.
  c.count = 0;
  c.surface_age = 0;
  c.surface_width = 0;
  c.surface_height = 0;
  if (c.decoder) service.release_decoder(c.decoder);
  c.decoder = nullptr;
}

// Undoes the setup in reverse: pool and decoder, then the service, then the presenter it was
// opened with. The null checks let it run after any failed step and more than once.
void teardown_accelerator_host(AcceleratorHost& host) {
  const VideoDeviceApi& api = *host.api;
  host.surface_allocator = nullptr;
  // The presented picture goes back to the pool while the pool exists.
  host.presented.reset();
  if (host.context) {
    AcceleratorState& c = *host.context;
    if (c.decoder || c.surfaces || c.surface_infos) destroy_accelerator_decoder(host);
    if (c.decoder_service) api.service->close(c.decoder_service);
    c.decoder_service = nullptr;
    if (c.presenter) api.presenter->close(c.presenter);
    c.presenter = nullptr;
    // Only the host's share goes here; pictures still out keep the state, and with it the
    // libraries, until release_surface.
    host.context.reset();
  }
  if (host.codec_context) av_freep(&host.codec_context->hwaccel_context);
  host.window = 0;
}

// Lends the free surface that was handed out longest ago. The wrapper holds its own references to
// surface and decoder, so both survive a change of pool while the picture is in use.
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
  // The count is 0 when fit_surface_pool destroyed the old pool and failed to make the new one.
  if (!host->context || host->context->count == 0) return AVERROR(EINVAL);
  AcceleratorState& c = *host->context;

  int chosen = -1;
  for (uint32_t i = 0; i < c.count; ++i) {
    if (c.surface_infos[i].in_use) continue;
    // Of free entries aged 7, 3 and 5 the one aged 3 is taken; equal ages, as in a new pool, go to
    // the lowest index.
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
  // Created before any reference is taken, so if it fails the wrapper can be dropped with nothing
  // else to release. The size of 0 is the mark surface_of_picture looks for.
  frame->buf[0] = host->ffmpeg->buffer_create(reinterpret_cast<uint8_t*>(surface), 0,
                                              release_surface, wrapper, AV_BUFFER_FLAG_READONLY);
  if (!frame->buf[0]) {
    wrapper->~SurfaceWrapper();
    av_free(wrapper);
    return AVERROR(ENOMEM);
  }
  wrapper->context = host->context;
  wrapper->surface = surface;
  host->api->service->add_ref_surface(surface);
  wrapper->decoder = c.decoder;
  host->api->service->add_ref_decoder(c.decoder);

  // Marked before attaching, because the unref on the failure path below relies on release_surface
  // to clear the mark and drop both references.
  c.surface_infos[chosen].in_use = 1;
  c.surface_infos[chosen].age = c.surface_age++;

  const int attached = host->api->service->attach_surface(surface, frame);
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
  // Read only after the size test, since the opaque value of an ordinary buffer may be of another
  // type.
  const auto* wrapper = static_cast<const SurfaceWrapper*>(av_buffer_get_opaque(buffer));
  if (!wrapper) return nullptr;
  auto* surface = reinterpret_cast<VideoSurface*>(buffer->data);
  return wrapper->surface == surface ? surface : nullptr;
}

}  // namespace qc
