/*
 * Encodes I420 pictures to H.264 through VAAPI. Opening builds a chain in which later steps need
 * earlier ones: the device, a pool of surfaces, the opened codec, then an NV12 frame for uploads
 * and a first surface. Each picture is written into the upload frame, transferred to a surface and
 * sent to the encoder, and a separate call fetches the resulting packets. The frames and the
 * packet are reused from call to call.
 */
#include "video_encode/hw_encoder.h"

#include <cstdio>
#include <memory>

#include "frame/log_hook.h"
#include "video_encode/colour_description.h"
#include "video_encode/frame_fill.h"
#include "video_encode/packet_output.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
}

namespace qc {

namespace {

// The format needs two %s when detail_first is given and one when it is null; the error text
// always fills the last.
void report_error(const char* format, const char* detail_first, int code) {
  char text[64];
  av_strerror(code, text, sizeof text);
  char line[256];
  if (detail_first) {
    std::snprintf(line, sizeof line, format, detail_first, text);
  } else {
    std::snprintf(line, sizeof line, format, text);
  }
  log_or_stderr(QC_LOG_ERROR, line);
}

// Attaches a new VAAPI frames context of NV12 surfaces to the encoder.
int attach_frames_context(AVCodecContext* context, AVBufferRef* device) {
  BufferRefPtr frames(av_hwframe_ctx_alloc(device));
  if (!frames) return -1;
  auto* description = reinterpret_cast<AVHWFramesContext*>(frames->data);
  description->format = AV_PIX_FMT_VAAPI;
  // Uploads must arrive in this layout, so it has to agree with the format of the upload frame
  // allocated at opening.
  description->sw_format = AV_PIX_FMT_NV12;
  description->width = context->width;
  description->height = context->height;
  description->initial_pool_size = 20;
  const int initialised = av_hwframe_ctx_init(frames.get());
  if (initialised < 0) {
    report_error("Failed to initialize VAAPI frame context.Error code: %s", nullptr, initialised);
    return initialised;
  }
  // The codec context gets a reference of its own, because the local one is dropped on return.
  context->hw_frames_ctx = av_buffer_ref(frames.get());
  if (!context->hw_frames_ctx) return AVERROR(ENOMEM);
  return 0;
}

// Unreferencing first leaves the frame blank, as the pool call expects, and gives up this side's
// hold on the old surface.
bool take_surface(AVCodecContext* context, AVFrame* frame) {
  av_frame_unref(frame);
  return av_hwframe_get_buffer(context->hw_frames_ctx, frame, 0) >= 0 && frame->hw_frames_ctx;
}

}  // namespace

void configure_hw_encoder_context(AVCodecContext* context, int width, int height, int bit_rate,
                                  int frames_per_second) {
  context->width = width;
  context->height = height;
  context->bit_rate = bit_rate;
  // One tick is one frame: at 30 frames per second the time base is 1/30. A rate of 0 would make
  // it invalid.
  context->time_base = AVRational{1, frames_per_second};
  context->framerate = AVRational{frames_per_second, 1};
  context->sample_aspect_ratio = AVRational{1, 1};
  context->pix_fmt = AV_PIX_FMT_VAAPI;
  context->profile = FF_PROFILE_H264_CONSTRAINED_BASELINE;
  describe_bt601_limited_range(context);
}

HwEncoder* open_hw_encoder(int width, int height, int bit_rate, int frames_per_second) {
  AVBufferRef* raw_device = nullptr;
  const int created =
      av_hwdevice_ctx_create(&raw_device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
  // Takes ownership before the result is checked, so every later return releases the device.
  BufferRefPtr device(raw_device);
  if (created < 0) {
    report_error("Failed to create a %s device. Error code: %s", "vaapi", created);
    return nullptr;
  }

  const AVCodec* codec = avcodec_find_encoder_by_name("h264_vaapi");
  if (!codec) return nullptr;
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return nullptr;
  configure_hw_encoder_context(context.get(), width, height, bit_rate, frames_per_second);
  // Must come before avcodec_open2, since the VAAPI encoder takes its surfaces' description from
  // the frames context when it opens.
  if (attach_frames_context(context.get(), device.get()) < 0) return nullptr;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;

  FramePtr upload = allocate_video_frame(AV_PIX_FMT_NV12, context->width, context->height);
  if (!upload) return nullptr;
  FramePtr surface(av_frame_alloc());
  if (!surface || !take_surface(context.get(), surface.get())) return nullptr;
  PacketPtr packet(av_packet_alloc());
  if (!packet) return nullptr;

  auto encoder = std::make_unique<HwEncoder>();
  encoder->device = std::move(device);
  encoder->codec_context = std::move(context);
  encoder->upload_frame = std::move(upload);
  encoder->hardware_frame = std::move(surface);
  encoder->packet = std::move(packet);
  // Up to here the local owners free everything on an early return; now the caller owns the record
  // and ends it with close_hw_encoder.
  return encoder.release();
}

bool hw_encode_i420(HwEncoder* encoder, const uint8_t* frame) {
  if (!encoder || !frame) return false;
  AVCodecContext* context = encoder->codec_context.get();
  AVFrame* upload = encoder->upload_frame.get();
  AVFrame* surface = encoder->hardware_frame.get();
  if (!fill_frame_from_i420(upload, frame)) return false;
  // The encoder keeps a reference to a surface it was sent until that
  // picture is done; uploading into it then would change a queued frame, so
  // a surface still in use is swapped for a free one from the pool.
  if (!av_frame_is_writable(surface) && !take_surface(context, surface)) return false;
  if (av_hwframe_transfer_data(surface, upload, 0) < 0) return false;
  // A full encoder answers EAGAIN, which also gives false here: packets have to be fetched before
  // it accepts another picture.
  return avcodec_send_frame(context, surface) >= 0;
}

bool hw_get_encoded_frame(HwEncoder* encoder, uint8_t* packet, int32_t* packet_length) {
  if (!encoder || !packet || !packet_length) return false;
  AVCodecContext* context = encoder->codec_context.get();
  // The output bound is worked out from the encoder's picture size, so the caller's buffer has to
  // be sized for the same dimensions.
  return receive_packet_out(context, encoder->packet.get(),
                            video_packet_bound(context->width, context->height, false), packet,
                            packet_length);
}

// Frames and packet go before the codec context, and the device reference they were built on goes
// last.
void close_hw_encoder(HwEncoder* encoder) noexcept {
  if (!encoder) return;
  encoder->upload_frame.reset();
  encoder->hardware_frame.reset();
  encoder->packet.reset();
  encoder->codec_context.reset();
  encoder->device.reset();
  delete encoder;
}

}  // namespace qc
