#include "video_decode/window/window_decoder.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

#include "convert/cpu_features.h"
#include "frame/last_error.h"
#include "platform/platform.h"
#include "video_decode/annex_b.h"
#include "video_decode/packet_send.h"
#include "video_decode/picture_scaler.h"
#include "video_decode/window/accelerator_host.h"
#include "video_decode/window/presenter.h"

namespace qc {

namespace {

WindowDecoder* fail_open(WindowDecoder* object, QcWindowError code) {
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

AcceleratorHost* usable_host(WindowDecoder* object) {
  AcceleratorHost* host = object->host.get();
  return host && host->context ? host : nullptr;
}

// A presenter that can no longer reach its display shows nothing more.
bool display_lost(const AcceleratorHost& host) {
  return host.context->presenter && host.api->presenter->lost(host.context->presenter);
}

// Threads of the download's conversion: one per 320 x 360 pixels of the
// opening size (which bounds what is downloaded), at most 8 (where swscale's
// slices stop paying) and no more than the machine has.
int download_threads(int width, int height) {
  const int64_t by_size = int64_t{width} * height / (320 * 360);
  return int(std::clamp<int64_t>(by_size, 1, std::min(8, usable_cores())));
}

}  // namespace

AVPixelFormat window_get_format(AVCodecContext* codec_context, const AVPixelFormat* offered) {
  auto* host = static_cast<AcceleratorHost*>(codec_context->opaque);
  const AVPixelFormat format = host->api->service->choose_picture_format(offered);
  host->output_format = format;
  if (format != AV_PIX_FMT_NONE && fit_surface_pool(*host) < 0) return AV_PIX_FMT_NONE;
  return format;
}

bool ends_key_frame_wait(AVCodecID codec, const uint8_t* packet, int length) {
  if (!packet || length <= 0) return false;
  return holds_decoding_start(packet, size_t(length), codec == AV_CODEC_ID_HEVC);
}

WindowDecoder* open_window_decoder(const VideoDeviceApi& api, const FfmpegCalls& ffmpeg,
                                   uint64_t window, int codec, int width, int height) {
  const AVCodec* decoder = ffmpeg.find_decoder(codec == 0 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
  if (!decoder) {
    record_last_error(QC_ERROR_NO_DECODER);
    return nullptr;
  }
  CodecContextPtr context(ffmpeg.alloc_context(decoder));
  if (!context) {
    record_last_error(QC_ERROR_CONTEXT_ALLOCATION);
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
  if (api.service->create_download_device && api.service->create_download_device(&device) < 0)
    return nullptr;
  context->hw_device_ctx = device;
  AVBufferRef* frames = nullptr;
  if (api.service->create_download_frames &&
      api.service->create_download_frames(device, width, height, &frames) < 0)
    return nullptr;
  BufferRefPtr frames_context(frames);

  int result = 0;
  std::shared_ptr<AcceleratorHost> host =
      create_accelerator_host(api, ffmpeg, context.get(), window, &result);
  if (result < 0) return nullptr;

  context->get_buffer2 = pool_get_buffer;
  context->get_format = window_get_format;
  set_thread_safe_callbacks(context.get());

  auto* object = new WindowDecoder{};
  object->codec_context = std::move(context);
  object->host = std::move(host);
  object->hw_frames_context = std::move(frames_context);
  object->scaler.threads = download_threads(width, height);
  AVCodecContext* c = object->codec_context.get();

  if (ffmpeg.open_codec(c, decoder, nullptr) < 0) return fail_open(object, QC_ERROR_DECODER_OPEN);

  object->working_frame.reset(ffmpeg.frame_alloc());
  AVFrame* working = object->working_frame.get();
  if (!working) return fail_open(object, QC_ERROR_FRAME_ALLOCATION);
  working->format = c->pix_fmt;
  working->width = c->width;
  working->height = c->height;
  if (ffmpeg.frame_get_buffer(working, 0) < 0) return fail_open(object, QC_ERROR_FRAME_BUFFERS);
  if (ffmpeg.frame_make_writable(working) < 0) return fail_open(object, QC_ERROR_FRAME_WRITABLE);

  // The transfer frame's own allocation has no code of its own; it counts
  // as the failure of its buffers.
  object->transfer_frame.reset(ffmpeg.frame_alloc());
  AVFrame* transfer = object->transfer_frame.get();
  if (!transfer) return fail_open(object, QC_ERROR_TRANSFER_FRAME_BUFFERS);
  transfer->format = AV_PIX_FMT_NV12;
  transfer->width = c->width;
  transfer->height = c->height;
  if (ffmpeg.frame_get_buffer(transfer, 0) < 0)
    return fail_open(object, QC_ERROR_TRANSFER_FRAME_BUFFERS);
  if (ffmpeg.frame_make_writable(transfer) < 0)
    return fail_open(object, QC_ERROR_TRANSFER_FRAME_WRITABLE);

  object->packet.reset(ffmpeg.packet_alloc());
  if (!object->packet) return fail_open(object, QC_ERROR_PACKET_ALLOCATION);
  return object;
}

WindowDecoder* open_window_decoder(QcWindowHandle window, int codec, int width, int height) {
  return open_window_decoder(platform::video_device(), real_ffmpeg_calls(),
                             reinterpret_cast<uint64_t>(window), codec, width, height);
}

namespace {

// The download into the caller's buffer; *picture_length stays 0 when there
// is none.
void deliver_picture(WindowDecoder& object, AcceleratorHost& host, AVFrame* working,
                     uint8_t* picture, int32_t* picture_length, int bytes_per_pixel) {
  AVFrame* transfer = object.transfer_frame.get();
  // The opening size bounds what is written into the caller's buffer: a
  // larger picture is shown but not delivered.
  if (working->width > transfer->width || working->height > transfer->height) return;
  if (host.api->service->download(object.hw_frames_context.get(), working, transfer) < 0) return;

  const AVPixelFormat layout = bytes_per_pixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  // The shared conversion keeps swscale's block writes inside the caller's
  // rows, and follows a later call that asks for the other layout. The
  // download carries no colour description: the decoded picture's holds.
  if (!scale_picture_to_packed(object.scaler, *transfer, colour_of(*working), layout, picture)) {
    return;
  }
  if (picture_length) *picture_length = transfer->width * bytes_per_pixel * transfer->height;
}

}  // namespace

bool window_decode(WindowDecoder* object, const uint8_t* packet, int packet_length,
                   uint8_t* picture, int32_t* picture_length, int bytes_per_pixel) {
  if (!object || object->closed) return false;
  // After a window change that failed there is no device to decode for.
  AcceleratorHost* host = usable_host(object);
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

  const int sent = send_packet(context, object->packet.get(), packet, packet_length);
  if (sent == kParameterSetsOnly) return true;  // the length is 0 already
  if (sent < 0) return false;

  AVFrame* working = object->working_frame.get();
  const int received = avcodec_receive_frame(context, working);
  if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
  if (received < 0) return false;

  if (!picture) {
    present_picture(*host, working);
    return !display_lost(*host);
  }
  // The display draws the picture while it is downloaded; the call returns
  // once the window holds it.
  present_picture(*host, working, true);
  deliver_picture(*object, *host, working, picture, picture_length, bytes_per_pixel);
  finish_presentation(*host);
  if (display_lost(*host)) {
    if (picture_length) *picture_length = 0;
    return false;
  }
  return true;
}

void release_window_decoder(WindowDecoder* object) {
  if (!object) return;
  object->closed = true;
  object->hw_frames_context.reset();
  object->working_frame.reset();
  object->transfer_frame.reset();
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
  if (object->host) {
    object->host->codec_context = nullptr;
    teardown_accelerator_host(*object->host);
    object->host.reset();
  }
  av_free(accelerator);
  object->scaler.scaler.reset();
  delete object;
}

void window_change_render_region(WindowDecoder* object, int x, int y, int width, int height) {
  if (!object || object->closed || !object->host) return;
  set_render_region(*object->host, x, y, width, height);
}

int window_refresh(WindowDecoder* object) {
  if (!object || object->closed) return 0;
  if (AcceleratorHost* host = usable_host(object)) present_picture(*host, nullptr);
  return 0;
}

void window_change_window(WindowDecoder* object, QcWindowHandle window) {
  if (!object || object->closed || !object->host) return;
  const uint64_t target = reinterpret_cast<uint64_t>(window);
  // A host needs a window: a change to none is refused.
  if (target == 0) return;
  AcceleratorHost& old_host = *object->host;
  if (old_host.context && old_host.window == target) return;

  const VideoDeviceApi& api = *old_host.api;
  const FfmpegCalls& ffmpeg = *old_host.ffmpeg;
  // FFmpeg asks for the format again only when the stream changes shape:
  // the new host decodes in the one already chosen.
  const int output_format = old_host.output_format;
  object->key_frame_wait = true;
  old_host.closing = true;
  teardown_accelerator_host(old_host);
  object->host.reset();

  int result = 0;
  // On failure the new host holds nothing; it stays so that decoding is
  // refused until a later change succeeds.
  object->host = create_accelerator_host(api, ffmpeg, object->codec_context.get(), target, &result);
  object->host->output_format = output_format;
}

}  // namespace qc
