#include "video_decode/dxva2_decoder.h"

#include <algorithm>
#include <memory>
#include <thread>

extern "C" {
#include <libswscale/swscale.h>
}

#include "frame/last_error.h"
#include "video_decode/annex_b.h"
#include "video_decode/ffmpeg_dxva2.h"
#include "video_decode/picture_scaler.h"
#include "video_decode/presenter.h"
#include "video_decode/window_decoder.h"

namespace qc {

namespace {

CodecObject* fail_open(CodecObject* object, int32_t code) {
  release_window_decoder(object);
  record_last_error(code);
  return nullptr;
}

// Deprecated and without effect in this FFmpeg; kept because decoding into
// the pool's surfaces needs thread-safe callbacks wherever it has effect.
void set_thread_safe_callbacks(AVCodecContext* context) {
#if FF_API_THREAD_SAFE_CALLBACKS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  context->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#else
  (void)context;
#endif
}

Dxva2Host* usable_host(CodecObject* object) {
  Dxva2Host* host = object->dxva2_host.get();
  return host && host->context ? host : nullptr;
}

// A device that can no longer reach its display shows nothing more.
bool display_lost(const Dxva2Host& host) {
  return host.context->device && host.api->device_lost(host.context->device);
}

// Threads of the download's conversion: one per 320 x 360 pixels of the
// opening size (which bounds what is downloaded), at most 8 (where swscale's
// slices stop paying) and no more than the machine has.
int download_threads(int width, int height) {
  const int64_t by_size = int64_t{width} * height / (320 * 360);
  const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  return int(std::clamp<int64_t>(by_size, 1, std::min(8, cores)));
}

}  // namespace

AVPixelFormat dxva2_get_format(AVCodecContext* codec_context, const AVPixelFormat* offered) {
  auto* host = static_cast<Dxva2Host*>(codec_context->opaque);
  host->active_acceleration_id = 3;
  const AVPixelFormat format = host->api->choose_picture_format(offered);
  host->output_format = format;
  if (format != AV_PIX_FMT_NONE && fit_dxva2_pool(*host) < 0) return AV_PIX_FMT_NONE;
  return format;
}

bool ends_key_frame_wait(AVCodecID codec, const uint8_t* packet, int length) {
  if (!packet || length <= 0) return false;
  return holds_decoding_start(packet, size_t(length), codec == AV_CODEC_ID_HEVC);
}

CodecObject* open_dxva2_decoder(const VideoDeviceApi& api, const FfmpegCalls& ffmpeg,
                                uint64_t window, int codec, int width, int height, bool flag1,
                                bool flag2) {
  const AVCodec* decoder = ffmpeg.find_decoder(codec == 0 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
  if (!decoder) {
    record_last_error(1001);
    return nullptr;
  }
  CodecContextPtr context(ffmpeg.alloc_context(decoder));
  if (!context) {
    record_last_error(1002);
    return nullptr;
  }
  context->width = width;
  context->height = height;
  context->coded_width = width;
  context->coded_height = height;
  context->thread_count = 1;
  context->pix_fmt = AV_PIX_FMT_YUV420P;

  // Failures of the download device and frames set no code.
  AVBufferRef* device = nullptr;
  if (api.create_download_device(&device) < 0) return nullptr;
  context->hw_device_ctx = device;
  AVBufferRef* frames = nullptr;
  if (api.create_download_frames(device, width, height, &frames) < 0) return nullptr;
  BufferRefPtr frames_context(frames);

  int result = 0;
  std::shared_ptr<Dxva2Host> host = create_dxva2_host(api, ffmpeg, context.get(), window, &result);
  if (result < 0) return nullptr;

  context->get_buffer2 = dxva2_get_buffer;
  context->get_format = dxva2_get_format;
  set_thread_safe_callbacks(context.get());

  auto* object = new CodecObject{};
  object->codec_context = std::move(context);
  object->dxva2_host = std::move(host);
  object->hw_frames_context = std::move(frames_context);
  object->caller_flag1 = flag1;
  object->caller_flag2 = flag2;
  object->window_path = true;
  object->scaler_threads = download_threads(width, height);
  object->pixel_format = 0;  // the window path has no pixel format of its own
  AVCodecContext* c = object->codec_context.get();

  if (ffmpeg.open_codec(c, decoder, nullptr) < 0) return fail_open(object, 1004);

  object->working_frame.reset(ffmpeg.frame_alloc());
  AVFrame* working = object->working_frame.get();
  if (!working) return fail_open(object, 1005);
  working->format = c->pix_fmt;
  working->width = c->width;
  working->height = c->height;
  if (ffmpeg.frame_get_buffer(working, 0) < 0) return fail_open(object, 1006);
  if (ffmpeg.frame_make_writable(working) < 0) return fail_open(object, 1007);

  // The transfer frame's own allocation has no code of its own; it counts
  // as the failure of its buffers.
  object->second_frame.reset(ffmpeg.frame_alloc());
  AVFrame* transfer = object->second_frame.get();
  if (!transfer) return fail_open(object, 1010);
  transfer->format = AV_PIX_FMT_NV12;
  transfer->width = c->width;
  transfer->height = c->height;
  if (ffmpeg.frame_get_buffer(transfer, 0) < 0) return fail_open(object, 1010);
  if (ffmpeg.frame_make_writable(transfer) < 0) return fail_open(object, 1009);

  object->packet.reset(ffmpeg.packet_alloc());
  if (!object->packet) return fail_open(object, 1008);
  return object;
}

CodecObject* open_window_decoder(QcWindowHandle window, int codec, int width, int height,
                                 bool flag1, bool flag2) {
  return open_dxva2_decoder(platform_video_device(), real_ffmpeg_calls(),
                            reinterpret_cast<uint64_t>(window), codec, width, height, flag1, flag2);
}

bool window_decode(CodecObject* object, const uint8_t* packet, int packet_length, uint8_t* picture,
                   int32_t* picture_length, int bytes_per_pixel) {
  if (!object || object->closed) return false;
  // After a window change that failed there is no device to decode for.
  Dxva2Host* host = usable_host(object);
  if (!host || display_lost(*host)) return false;
  AVCodecContext* context = object->codec_context.get();

  if (object->key_frame_wait) {
    if (!ends_key_frame_wait(context->codec_id, packet, packet_length)) return true;
    object->key_frame_wait = false;
  }
  if (picture_length) *picture_length = 0;
  // A packet without bytes would be FFmpeg's end of stream, after which the
  // decoder takes nothing more: refused, like an empty packet with bytes.
  if (!packet || packet_length < 0) return false;

  AVPacket* p = object->packet.get();
  p->data = const_cast<uint8_t*>(packet);
  p->size = packet_length;
  const int sent = avcodec_send_packet(context, p);
  p->data = nullptr;
  p->size = 0;
  // FFmpeg's H.264 decoder keeps the parameter sets of a packet without a
  // slice but answers "no frame": the packet was taken, with no picture.
  if (sent == AVERROR_INVALIDDATA && context->codec_id == AV_CODEC_ID_H264 &&
      holds_only_non_picture_units(packet, size_t(packet_length), false)) {
    return true;
  }
  if (sent < 0) return false;

  AVFrame* working = object->working_frame.get();
  const int received = avcodec_receive_frame(context, working);
  if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
  if (received < 0) return false;

  present_picture(*host, working);
  if (display_lost(*host)) return false;
  if (!picture) return true;

  AVFrame* transfer = object->second_frame.get();
  // The opening size bounds what is written into the caller's buffer: a
  // larger picture is shown but not delivered.
  if (working->width > transfer->width || working->height > transfer->height) return true;
  if (host->api->download(object->hw_frames_context.get(), working, transfer) < 0) return true;

  const AVPixelFormat layout = bytes_per_pixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  // The shared conversion keeps swscale's block writes inside the caller's
  // rows, and follows a later call that asks for the other layout. The
  // download carries no colour description: the decoded picture's holds.
  if (!scale_picture_to_packed(*object, *transfer, colour_of(*working), layout, picture)) {
    return true;
  }
  if (picture_length) *picture_length = transfer->width * bytes_per_pixel * transfer->height;
  return true;
}

void release_window_decoder(CodecObject* object) {
  if (!object) return;
  object->closed = true;
  object->hw_frames_context.reset();
  object->working_frame.reset();
  object->second_frame.reset();
  object->packet.reset();
  // The codec context's accelerator context is the host's to free, but the
  // codec context goes first: take the host off it before it is freed.
  void* accelerator = nullptr;
  if (AVCodecContext* context = object->codec_context.get()) {
    av_buffer_unref(&context->hw_device_ctx);
    accelerator = context->hwaccel_context;
    context->hwaccel_context = nullptr;
    object->codec_context.reset();
  }
  if (object->dxva2_host) {
    object->dxva2_host->codec_context = nullptr;
    teardown_dxva2_host(*object->dxva2_host);
    object->dxva2_host.reset();
  }
  av_free(accelerator);
  object->scaler.reset();
  release_codec_object(object);
}

void window_change_render_region(CodecObject* object, int x, int y, int width, int height) {
  if (!object || !object->window_path || object->closed || !object->dxva2_host) return;
  set_render_region(*object->dxva2_host, x, y, width, height);
}

int window_refresh(CodecObject* object) {
  if (!object || !object->window_path || object->closed) return 0;
  if (Dxva2Host* host = usable_host(object)) present_picture(*host, nullptr);
  return 0;
}

void window_change_window(CodecObject* object, QcWindowHandle window) {
  if (!object || !object->window_path || object->closed || !object->dxva2_host) return;
  const uint64_t target = reinterpret_cast<uint64_t>(window);
  // A host needs a window: a change to none is refused.
  if (target == 0) return;
  Dxva2Host& old_host = *object->dxva2_host;
  if (old_host.context && old_host.present_parameters.window == target) return;

  const VideoDeviceApi& api = *old_host.api;
  const FfmpegCalls& ffmpeg = *old_host.ffmpeg;
  // FFmpeg asks for the format again only when the stream changes shape:
  // the new host decodes in the one already chosen.
  const int output_format = old_host.output_format;
  const int active_acceleration_id = old_host.active_acceleration_id;
  object->key_frame_wait = true;
  old_host.closing = true;
  teardown_dxva2_host(old_host);
  object->dxva2_host.reset();

  int result = 0;
  // On failure the new host holds nothing; it stays so that decoding is
  // refused until a later change succeeds.
  object->dxva2_host = create_dxva2_host(api, ffmpeg, object->codec_context.get(), target, &result);
  object->dxva2_host->output_format = output_format;
  object->dxva2_host->active_acceleration_id = active_acceleration_id;
}

}  // namespace qc
