// The software decoder service: FFmpeg's own decoder is the "accelerator",
// writing straight into the pool's surfaces. It stands where a platform has no
// video accelerator for the window decoder; no call reaches a display.
#include "platform/linux/software_decoder_service.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "convert/i420_to_nv12.h"
#include "platform/memory_surface.h"
#include "platform/opaque_handles.h"

namespace qc::software {

namespace {

using platform::as;
using platform::handle;
using Surface = platform::MemorySurface;
constexpr auto release_surface_object = platform::release_memory_surface;

struct DeviceManager {
  VideoDevice* device = nullptr;
};

struct DecoderService {};

struct DecoderObject {
  std::atomic<int> references{1};
};

int align(int value, int alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

Surface* new_i420_surface(int width, int height) {
  auto* s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  s->width = width;
  s->height = height;
  // Room for what FFmpeg's decoders expect of a picture buffer: strides that
  // are multiples of 64 with the chroma stride half the luma one, heights
  // raised to 32 rows plus a few, and slack after each plane.
  const int chroma_stride = align((width + 1) / 2 + 32, 64);
  const int luma_rows = align(height, 32) + 4;
  const int chroma_rows = luma_rows / 2 + 1;
  const size_t luma_size = size_t(2 * chroma_stride) * luma_rows + 256;
  const size_t chroma_size = size_t(chroma_stride) * chroma_rows + 256;
  s->memory = static_cast<uint8_t*>(av_malloc(luma_size + 2 * chroma_size));
  if (!s->memory) {
    delete s;
    return nullptr;
  }
  // Black in limited range, so a surface never written shows black.
  std::memset(s->memory, 16, luma_size);
  std::memset(s->memory + luma_size, 128, 2 * chroma_size);
  s->planes[0] = s->memory;
  s->planes[1] = s->memory + luma_size;
  s->planes[2] = s->memory + luma_size + chroma_size;
  s->strides[0] = 2 * chroma_stride;
  s->strides[1] = s->strides[2] = chroma_stride;
  return s;
}

void free_task_memory(void* memory) {
  av_free(memory);
}

bool create_device_manager(VideoLibrary*, uint32_t* reset_token, VideoDeviceManager** manager) {
  *reset_token = 1;
  *manager = handle<VideoDeviceManager>(new (std::nothrow) DeviceManager);
  return *manager != nullptr;
}

void release_device_manager(VideoDeviceManager* manager) {
  delete as<DeviceManager>(manager);
}

bool reset_device(VideoDeviceManager* manager, VideoDevice* device, uint32_t) {
  as<DeviceManager>(manager)->device = device;
  return device != nullptr;
}

bool open_device_handle(VideoDeviceManager* manager, VideoDeviceHandle* handle_out) {
  if (!as<DeviceManager>(manager)->device) return false;
  *handle_out = 1;
  return true;
}

void close_device_handle(VideoDeviceManager*, VideoDeviceHandle) {}

bool get_decoder_service(VideoDeviceManager*, VideoDeviceHandle handle_in,
                         VideoDecoderService** service) {
  if (handle_in != 1) return false;
  *service = handle<VideoDecoderService>(new (std::nothrow) DecoderService);
  return *service != nullptr;
}

void release_decoder_service(VideoDecoderService* service) {
  delete as<DecoderService>(service);
}

constexpr VideoGuid kOfferedDevices[] = {kModeH264E, kModeHevcMain};

bool offered(const VideoGuid& guid) {
  return std::find(std::begin(kOfferedDevices), std::end(kOfferedDevices), guid) !=
         std::end(kOfferedDevices);
}

template <typename T>
T* task_copy(const T* items, uint32_t count) {
  auto* out = static_cast<T*>(av_malloc_array(count, sizeof(T)));
  if (out) std::copy(items, items + count, out);
  return out;
}

bool get_decoder_guids(VideoDecoderService*, uint32_t* count, VideoGuid** guids) {
  *guids = task_copy(kOfferedDevices, std::size(kOfferedDevices));
  *count = *guids ? std::size(kOfferedDevices) : 0;
  return *guids != nullptr;
}

bool get_render_targets(VideoDecoderService*, const VideoGuid& guid, uint32_t* count,
                        uint32_t** formats) {
  if (!offered(guid)) return false;
  const uint32_t nv12 = kFormatNv12;
  *formats = task_copy(&nv12, 1);
  *count = *formats ? 1 : 0;
  return *formats != nullptr;
}

bool get_decoder_configs(VideoDecoderService*, const VideoGuid& guid, const VideoDesc& desc,
                         uint32_t* count, DecoderConfig** configs) {
  if (!offered(guid) || desc.format != kFormatNv12) return false;
  DecoderConfig config;
  config.bitstream_encryption = kNoEncryptGuid;
  config.mb_control_encryption = kNoEncryptGuid;
  config.resid_diff_encryption = kNoEncryptGuid;
  config.bitstream_raw = 1;
  *configs = task_copy(&config, 1);
  *count = *configs ? 1 : 0;
  return *configs != nullptr;
}

bool create_surfaces(VideoDecoderService*, uint32_t width, uint32_t height, uint32_t back_buffers,
                     uint32_t format, VideoSurface** surfaces) {
  if (format != kFormatNv12 || width == 0 || height == 0 || width > 16384 || height > 16384 ||
      back_buffers > 1000) {
    return false;
  }
  for (uint32_t i = 0; i <= back_buffers; ++i) {
    Surface* s = new_i420_surface(int(width), int(height));
    if (!s) {
      for (uint32_t j = 0; j < i; ++j) {
        release_surface_object(as<Surface>(surfaces[j]));
        surfaces[j] = nullptr;
      }
      return false;
    }
    surfaces[i] = handle<VideoSurface>(s);
  }
  return true;
}

void add_ref_surface(VideoSurface* surface) {
  as<Surface>(surface)->references.fetch_add(1, std::memory_order_relaxed);
}

void release_surface(VideoSurface* surface) {
  release_surface_object(as<Surface>(surface));
}

bool create_decoder(VideoDecoderService*, const VideoGuid& guid, const VideoDesc&,
                    const DecoderConfig&, VideoSurface** surfaces, uint32_t count,
                    VideoDecoderObject** decoder) {
  if (!offered(guid) || !surfaces || count == 0) return false;
  *decoder = handle<VideoDecoderObject>(new (std::nothrow) DecoderObject);
  return *decoder != nullptr;
}

void add_ref_decoder(VideoDecoderObject* decoder) {
  as<DecoderObject>(decoder)->references.fetch_add(1, std::memory_order_relaxed);
}

void release_decoder(VideoDecoderObject* decoder) {
  auto* d = as<DecoderObject>(decoder);
  if (d && d->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete d;
}

bool software_format(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

AVPixelFormat choose_picture_format(const AVPixelFormat* offered_formats) {
  for (const AVPixelFormat* f = offered_formats; f && *f != AV_PIX_FMT_NONE; ++f) {
    if (software_format(*f)) return *f;
  }
  return AV_PIX_FMT_NONE;
}

int attach_surface(VideoSurface* surface, AVFrame* picture) {
  Surface* s = as<Surface>(surface);
  if (!s || s->back_buffer || !software_format(picture->format) || picture->width > s->width ||
      picture->height > s->height) {
    return AVERROR(EINVAL);
  }
  for (int i = 0; i < 3; ++i) {
    picture->data[i] = s->planes[i];
    picture->linesize[i] = s->strides[i];
  }
  picture->extended_data = picture->data;
  return 0;
}

int create_download_device(AVBufferRef** device) {
  *device = nullptr;  // the download is a copy from system memory
  return 0;
}

int create_download_frames(AVBufferRef*, int, int, AVBufferRef** frames) {
  *frames = nullptr;  // the download needs no frames context either
  return 0;
}

int download(AVBufferRef*, AVFrame* picture, AVFrame* nv12) {
  if (!software_format(picture->format) || nv12->format != AV_PIX_FMT_NV12 ||
      picture->width > nv12->width || picture->height > nv12->height || !picture->data[0]) {
    return AVERROR(EINVAL);
  }
  const int width = picture->width;
  const int height = picture->height;
  for (int y = 0; y < height; ++y) {
    std::memcpy(nv12->data[0] + size_t(y) * nv12->linesize[0],
                picture->data[0] + size_t(y) * picture->linesize[0], size_t(width));
  }
  merge_uv_plane(picture->data[1], picture->linesize[1], picture->data[2], picture->linesize[2],
                 nv12->data[1], nv12->linesize[1], (width + 1) / 2, (height + 1) / 2);
  return 0;
}

}  // namespace

VideoDeviceApi decoder_service_entries() {
  VideoDeviceApi api{};
  api.free_task_memory = free_task_memory;
  api.create_device_manager = create_device_manager;
  api.release_device_manager = release_device_manager;
  api.reset_device = reset_device;
  api.open_device_handle = open_device_handle;
  api.close_device_handle = close_device_handle;
  api.get_decoder_service = get_decoder_service;
  api.release_decoder_service = release_decoder_service;
  api.get_decoder_guids = get_decoder_guids;
  api.get_render_targets = get_render_targets;
  api.get_decoder_configs = get_decoder_configs;
  api.create_surfaces = create_surfaces;
  api.add_ref_surface = add_ref_surface;
  api.release_surface = release_surface;
  api.create_decoder = create_decoder;
  api.add_ref_decoder = add_ref_decoder;
  api.release_decoder = release_decoder;
  api.choose_picture_format = choose_picture_format;
  api.attach_surface = attach_surface;
  api.create_download_device = create_download_device;
  api.create_download_frames = create_download_frames;
  api.download = download;
  return api;
}

}  // namespace qc::software
