// The decoder service of the window decoder: a pool of surfaces made for a
// codec configuration, that FFmpeg decodes into, and the read-back of a
// decoded surface into system memory. The caller owns the service, the pool's
// surfaces (one reference each) and its decoder object.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "platform/video_device.h"

namespace qc {

// Laid out as a Windows GUID.
struct VideoGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
  bool operator==(const VideoGuid&) const = default;
};

// One decoder configuration, member for member as the accelerator lists it
// (FFmpeg's accelerator context points at it).
struct DecoderConfig {
  VideoGuid bitstream_encryption{};
  VideoGuid mb_control_encryption{};
  VideoGuid resid_diff_encryption{};
  uint32_t bitstream_raw = 0;
  uint32_t mb_control_raster_order = 0;
  uint32_t resid_diff_host = 0;
  uint32_t spatial_resid8 = 0;
  uint32_t resid8_subtraction = 0;
  uint32_t spatial_host8or9_clipping = 0;
  uint32_t spatial_resid_interleaved = 0;
  uint32_t intra_resid_unsigned = 0;
  uint32_t resid_diff_accelerator = 0;
  uint32_t host_inverse_scan = 0;
  uint32_t specific_idct = 0;
  uint32_t four_grouped_coefs = 0;
  uint16_t min_render_target_buff_count = 0;
  uint16_t decoder_specific = 0;
};

static_assert(sizeof(VideoGuid) == 16 && sizeof(DecoderConfig) == 100,
              "laid out as the accelerator's own records");

// What a pool is made for.
struct PoolRequest {
  AVCodecID codec = AV_CODEC_ID_NONE;
  uint32_t coded_width = 0;  // the stream's, which the decoder object is made for
  uint32_t coded_height = 0;
  uint32_t surface_width = 0;  // the coded size raised to the codec's alignment
  uint32_t surface_height = 0;
  uint32_t count = 0;
};

// What the service made besides the surfaces: the decoder object over them
// (one reference, the caller's) and what FFmpeg's accelerator context needs.
struct VideoPool {
  VideoDecoderObject* decoder = nullptr;
  VideoGuid guid{};
  DecoderConfig config{};
  uint64_t workaround = 0;  // FFmpeg's accelerator workaround bits
};

struct DecoderServiceApi {
  const char* name;

  // The service over the presenter's device.
  VideoStatus (*open)(VideoLibraries* libraries, VideoPresenter* presenter,
                      VideoDecoderService** service);
  void (*close)(VideoDecoderService* service);

  // request.count surfaces into `surfaces` (one reference each) and the
  // decoder object over them. On failure nothing is left made and the
  // array is all null.
  VideoStatus (*create_pool)(VideoDecoderService* service, const PoolRequest& request,
                             VideoSurface** surfaces, VideoPool* pool);
  void (*add_ref_surface)(VideoSurface* surface);
  void (*release_surface)(VideoSurface* surface);
  void (*add_ref_decoder)(VideoDecoderObject* decoder);
  void (*release_decoder)(VideoDecoderObject* decoder);

  // Decoding into surfaces. choose_picture_format picks, from FFmpeg's
  // offered list, the format the decoder writes surfaces in (AV_PIX_FMT_NONE
  // when none suits); attach_surface hands a surface to a picture of that
  // format, as the accelerator expects it (its handle, or its planes for a
  // software decoder). Returns 0 or a negative FFmpeg error.
  AVPixelFormat (*choose_picture_format)(const AVPixelFormat* offered);
  int (*attach_surface)(VideoSurface* surface, AVFrame* picture);

  // The read-back of decoded pictures: a device and a frames context of the
  // given size (both entries null, or either result null, where the backend
  // reads back without them, as from system memory), and the copy of a
  // picture into an NV12 frame of that size (an accelerator attaches a new
  // reference to `frames` to the picture and transfers it). Return 0 or a
  // negative FFmpeg error.
  int (*create_download_device)(AVBufferRef** device);
  int (*create_download_frames)(AVBufferRef* device, int width, int height, AVBufferRef** frames);
  int (*download)(AVBufferRef* frames, AVFrame* picture, AVFrame* nv12);
};

}  // namespace qc
