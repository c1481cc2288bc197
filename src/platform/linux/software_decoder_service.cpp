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
#include "platform/console_note.h"
#include "platform/memory_surface.h"
#include "platform/opaque_handles.h"

namespace qc::software {

namespace {

using platform::as;
using platform::handle;
using Surface = platform::MemorySurface;
// Surfaces made here leave free_memory null, so this frees their planes with av_free, matching
// av_malloc.
constexpr auto release_surface_object = platform::release_memory_surface;

// Holds no state, since create_pool ignores the service. The record exists so that a successful
// open has a non-null handle to return.
struct DecoderService {};

// Nothing but a reference count: it stands for the decoder in the pool, and release_decoder
// deletes it with the last reference.
struct DecoderObject {
  std::atomic<int> references{1};
};

// Rounds a non-negative value up to a multiple of alignment by integer division: align(1080, 32)
// is 1111 / 32 = 34, times 32 = 1088.
int align(int value, int alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Returns a surface with one reference, or null with nothing left allocated.
Surface* new_i420_surface(int width, int height) {
  auto* s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  s->width = width;
  s->height = height;
  // Room for what FFmpeg's decoders expect of a picture buffer: strides that
  // are multiples of 64 with the chroma stride half the luma one, heights
  // raised to 32 rows plus a few, and slack after each plane.
  const int chroma_stride = align((width + 1) / 2 + 32, 64);
  // For 1920x1080 the chroma stride is align(992, 64) = 1024 and the luma stride 2048, with 1088 +
  // 4 = 1092 luma rows and 547 chroma rows.
  const int luma_rows = align(height, 32) + 4;
  const int chroma_rows = luma_rows / 2 + 1;
  const size_t luma_size = size_t(2 * chroma_stride) * luma_rows + 256;
  const size_t chroma_size = size_t(chroma_stride) * chroma_rows + 256;
  // One block holds all three planes, so a single free releases them: luma first, then two chroma
  // planes of equal size.
  s->memory = static_cast<uint8_t*>(av_malloc(luma_size + 2 * chroma_size));
  if (!s->memory) {
    delete s;
    return nullptr;
  }
  // Black in limited range, so a surface never written shows black.
  std::memset(s->memory, 16, luma_size);
  // 128 is neutral chroma. One fill covers both chroma planes because they lie side by side.
  std::memset(s->memory + luma_size, 128, 2 * chroma_size);
  s->planes[0] = s->memory;
  s->planes[1] = s->memory + luma_size;
  s->planes[2] = s->memory + luma_size + chroma_size;
  s->strides[0] = 2 * chroma_stride;
  s->strides[1] = s->strides[2] = chroma_stride;
  return s;
}

VideoStatus open_service(VideoLibraries*, VideoPresenter*, VideoDecoderService** service) {
  *service = handle<VideoDecoderService>(new (std::nothrow) DecoderService);
  return *service ? VideoStatus::kOk : VideoStatus::kDecoderService;
}

void close_service(VideoDecoderService* service) {
  delete as<DecoderService>(service);
}

VideoStatus create_pool(VideoDecoderService*, const PoolRequest& request, VideoSurface** surfaces,
                        VideoPool* pool) {
  // FFmpeg's own decoders of the two codecs, writing 4:2:0 into the surfaces.
  if (request.codec != AV_CODEC_ID_H264 && request.codec != AV_CODEC_ID_HEVC) {
    return VideoStatus::kNoDecoderDevice;
  }
  platform::console_note("NV12 is supported for output");
  const uint32_t width = request.surface_width;
  const uint32_t height = request.surface_height;
  // These bounds come before the casts to int below and keep the size arithmetic in
  // new_i420_surface within range.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || request.count == 0 ||
      request.count > 1001) {
    return VideoStatus::kSurfaces;
  }
  // Undoes a partly made pool: each surface still has just its first reference, so this frees it,
  // and the nulled entries leave the caller no dangling handles.
  const auto release_made = [&](uint32_t made) {
    for (uint32_t j = 0; j < made; ++j) {
      release_surface_object(as<Surface>(surfaces[j]));
      surfaces[j] = nullptr;
    }
  };
  for (uint32_t i = 0; i < request.count; ++i) {
    Surface* s = new_i420_surface(int(width), int(height));
    if (!s) {
      release_made(i);
      return VideoStatus::kSurfaces;
    }
    surfaces[i] = handle<VideoSurface>(s);
  }
  // Made last, so a failure here has to give back every surface. The pool is written only once
  // nothing more can fail.
  auto* decoder = new (std::nothrow) DecoderObject;
  if (!decoder) {
    release_made(request.count);
    return VideoStatus::kDecoder;
  }
  *pool = VideoPool{};
  pool->decoder = handle<VideoDecoderObject>(decoder);
  return VideoStatus::kOk;
}

// Relaxed order is enough because the caller must already hold a reference, which keeps the
// surface alive meanwhile.
void add_ref_surface(VideoSurface* surface) {
  as<Surface>(surface)->references.fetch_add(1, std::memory_order_relaxed);
}

void release_surface(VideoSurface* surface) {
  release_surface_object(as<Surface>(surface));
}

void add_ref_decoder(VideoDecoderObject* decoder) {
  as<DecoderObject>(decoder)->references.fetch_add(1, std::memory_order_relaxed);
}

void release_decoder(VideoDecoderObject* decoder) {
  auto* d = as<DecoderObject>(decoder);
  // fetch_sub returns the count before the drop, so 1 means this was the last reference.
  // Acquire-release order makes other holders' earlier writes visible before the delete.
  if (d && d->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete d;
}

// Both formats share the planar 4:2:0 layout and differ in sample range, which nothing here
// converts.
bool software_format(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// Takes the first usable format in the order offered. A null list, or one without a planar 4:2:0
// format, gives AV_PIX_FMT_NONE.
AVPixelFormat choose_picture_format(const AVPixelFormat* offered_formats) {
  for (const AVPixelFormat* f = offered_formats; f && *f != AV_PIX_FMT_NONE; ++f) {
    if (software_format(*f)) return *f;
  }
  return AV_PIX_FMT_NONE;
}

int attach_surface(VideoSurface* surface, AVFrame* picture) {
  Surface* s = as<Surface>(surface);
  // A back buffer has pixels in planes[0] only, so it cannot take three planes. A picture smaller
  // than the surface is accepted and uses the surface's strides.
  if (!s || s->back_buffer || !software_format(picture->format) || picture->width > s->width ||
      picture->height > s->height) {
    return AVERROR(EINVAL);
  }
  // Only pointers are set and no reference is taken, so the caller must keep the surface alive
  // while the picture uses it.
  for (int i = 0; i < 3; ++i) {
    picture->data[i] = s->planes[i];
    picture->linesize[i] = s->strides[i];
  }
  picture->extended_data = picture->data;
  return 0;
}

int download(AVBufferRef*, AVFrame* picture, AVFrame* nv12) {
  // The size checks keep the copies below inside the NV12 frame, which may be larger than the
  // picture; the area beyond is left as it was.
  if (!software_format(picture->format) || nv12->format != AV_PIX_FMT_NV12 ||
      picture->width > nv12->width || picture->height > nv12->height || !picture->data[0]) {
    return AVERROR(EINVAL);
  }
  const int width = picture->width;
  const int height = picture->height;
  // Copied row by row because the two strides may differ, and only the visible width is taken.
  for (int y = 0; y < height; ++y) {
    std::memcpy(nv12->data[0] + size_t(y) * nv12->linesize[0],
                picture->data[0] + size_t(y) * picture->linesize[0], size_t(width));
  }
  // NV12 holds U and V interleaved in one plane. Odd sizes round up, so a 1919x1079 picture has
  // 960x540 chroma samples.
  merge_uv_plane(picture->data[1], picture->linesize[1], picture->data[2], picture->linesize[2],
                 nv12->data[1], nv12->linesize[1], (width + 1) / 2, (height + 1) / 2);
  return 0;
}

}  // namespace

const DecoderServiceApi& decoder_service() {
  static const DecoderServiceApi api = {
      .name = "software",
      .open = open_service,
      .close = close_service,
      .create_pool = create_pool,
      .add_ref_surface = add_ref_surface,
      .release_surface = release_surface,
      .add_ref_decoder = add_ref_decoder,
      .release_decoder = release_decoder,
      .choose_picture_format = choose_picture_format,
      .attach_surface = attach_surface,
      // The download is a copy from system memory: no device, no frames.
      .create_download_device = nullptr,
      .create_download_frames = nullptr,
      .download = download,
  };
  return api;
}

}  // namespace qc::software
