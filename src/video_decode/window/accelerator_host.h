// The accelerator host of a window decoder: the device made for one window,
// the accelerator's decoder object and the pool of surfaces that FFmpeg
// decodes into, handed out through the codec context's get_buffer2.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "frame/av_owned.h"
#include "platform/decoder_service.h"
#include "platform/video_presenter.h"
#include "video_decode/window/fair_lock.h"
#include "video_decode/window/ffmpeg_calls.h"

namespace qc {

// FFmpeg's accelerator context, member for member: on an accelerator the
// decoder object and surfaces are the accelerator's own objects.
struct AcceleratorContext {
  VideoDecoderObject* decoder;
  const DecoderConfig* cfg;
  unsigned surface_count;
  VideoSurface** surface;
  uint64_t workaround;
  unsigned report_id;
};

struct SurfaceInfo {
  int in_use;
  uint64_t age;
};

// What the presenter, the decoder service and the pool are made of. Shared:
// the host holds it, and so does every surface handed out, so that a surface
// released after its host was torn down still finds it (with the pool gone).
struct AcceleratorState {
  const VideoDeviceApi* api = nullptr;
  VideoLibraries* libraries = nullptr;
  VideoPresenter* presenter = nullptr;
  VideoDecoderService* decoder_service = nullptr;
  VideoDecoderObject* decoder = nullptr;
  VideoGuid decoder_guid{};
  DecoderConfig decoder_config{};
  VideoSurface** surfaces = nullptr;
  SurfaceInfo* surface_infos = nullptr;
  uint32_t count = 0;
  uint64_t surface_age = 0;
  // The size of the pool's surfaces (see fit_surface_pool).
  uint32_t surface_width = 0;
  uint32_t surface_height = 0;
  // Libraries are unloaded with the last holder, since handed-out surfaces
  // may still need their code.
  ~AcceleratorState();
};

// One surface handed to FFmpeg: the opaque value of the picture's buffer.
struct SurfaceWrapper {
  std::shared_ptr<AcceleratorState> context;
  VideoSurface* surface = nullptr;
  VideoDecoderObject* decoder = nullptr;
};

using SurfaceAllocator = int (*)(AVCodecContext*, AVFrame*, int);

struct AcceleratorHost {
  const VideoDeviceApi* api = nullptr;
  const FfmpegCalls* ffmpeg = nullptr;
  FairLock lock;        // held while a picture is presented; first come, first served
  uint64_t window = 0;  // the window served; 0 once torn down
  // The back buffer's size as the presenter was opened, and its size once a
  // larger picture resized it (0 while it keeps the first). Under the lock.
  uint32_t device_width = 0;
  uint32_t device_height = 0;
  uint32_t back_buffer_width = 0;
  uint32_t back_buffer_height = 0;
  VideoRect render_region{0, 0, 1280, 720};  // written and read under the lock
  AVCodecContext* codec_context = nullptr;   // not owned; its opaque is this host
  bool closing = false;
  std::shared_ptr<AcceleratorState> context;
  SurfaceAllocator surface_allocator = nullptr;
  int output_format = AV_PIX_FMT_NONE;
  FramePtr presented;  // the presenter's own reference to the last picture, under the lock
  bool present_unfinished = false;  // the presenter waits on finish_present; under the lock
};

// Makes a host for the codec context and the window and initialises it. The
// host is returned even when initialisation fails (then it holds nothing);
// *result is 0 or the negative FFmpeg error of the failed step.
std::shared_ptr<AcceleratorHost> create_accelerator_host(const VideoDeviceApi& api,
                                                         const FfmpegCalls& ffmpeg,
                                                         AVCodecContext* codec_context,
                                                         uint64_t window, int* result);

int initialise_accelerator_host(AcceleratorHost& host, uint64_t window);
void teardown_accelerator_host(AcceleratorHost& host);
void destroy_accelerator_decoder(AcceleratorHost& host);

// Makes the pool again when the stream's coded size (which FFmpeg knows by
// the time it asks for a format) does not fit the surfaces: a peer that
// raises its resolution, or interlaced H.264, which codes pairs of
// macroblock rows (240 rows coded as 256). A picture above
// kMaxDecodedPixels is refused. Returns 0 or a negative error.
int fit_surface_pool(AcceleratorHost& host);

// The codec context's get_buffer2.
int pool_get_buffer(AVCodecContext* codec_context, AVFrame* frame, int flags);

// The surface a picture from the pool carries, or null.
VideoSurface* surface_of_picture(const AVFrame* picture);

}  // namespace qc
