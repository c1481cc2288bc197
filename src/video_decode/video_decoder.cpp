#include "video_decode/video_decoder.h"

#include <memory>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include "convert/yuv_to_rgb_tables.h"
#include "video_decode/packet_send.h"
#include "video_decode/picture_scaler.h"

namespace qc {

namespace {

// The pixel format the decoder is preset with before opening.
AVPixelFormat preset_pixel_format(int vendor) {
  switch (vendor) {
    case 3:
      return AV_PIX_FMT_NV12;
    case 2:
      return AV_PIX_FMT_CUDA;
    default:
      return AV_PIX_FMT_YUV420P;
  }
}

// The vendor decoders open without touching their device (Quick Sync makes
// its session at the first packet), so a machine without one would get a
// handle that can never decode. Making the device once at opening settles it.
bool vendor_device_present(int vendor) {
  AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
  if (vendor == 3) type = AV_HWDEVICE_TYPE_QSV;
  if (vendor == 2) type = AV_HWDEVICE_TYPE_CUDA;
  if (type == AV_HWDEVICE_TYPE_NONE) return true;
  AVBufferRef* device = nullptr;
  if (av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0) < 0) return false;
  av_buffer_unref(&device);
  return true;
}

}  // namespace

const AVCodec* find_video_decoder(int vendor, int codec) {
  const bool h264 = codec == 0;
  switch (vendor) {
    case 3:
      return avcodec_find_decoder_by_name(h264 ? "h264_qsv" : "hevc_qsv");
    case 2:
      return avcodec_find_decoder_by_name(h264 ? "h264_cuvid" : "hevc_cuvid");
    case 4:
      return nullptr;  // no AMD decoder
    default:
      return avcodec_find_decoder(h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
  }
}

VideoDecoder* open_video_decoder(int vendor, int codec, int thread_count, int width, int height) {
  ensure_yuv_to_rgb_tables();
  const AVCodec* decoder = find_video_decoder(vendor, codec);
  if (!decoder || !vendor_device_present(vendor)) return nullptr;

  CodecContextPtr context(avcodec_alloc_context3(decoder));
  if (!context) return nullptr;
  context->width = width;
  context->height = height;
  context->pix_fmt = preset_pixel_format(vendor);
  context->thread_count = thread_count;
  // Frame threads hold back one picture per thread, so the delay of a live
  // link would grow with the machine's core count; slice threads split each
  // picture and give it back in the call that fed its packet.
  context->thread_type = FF_THREAD_SLICE;
  if (avcodec_open2(context.get(), decoder, nullptr) < 0) return nullptr;

  // The decoder may have replaced the preset format while opening.
  FramePtr frame = allocate_video_frame(context->pix_fmt, context->width, context->height);
  if (!frame) return nullptr;
  PacketPtr packet(av_packet_alloc());
  if (!packet) return nullptr;

  auto object = std::make_unique<VideoDecoder>();
  object->codec_context = std::move(context);
  object->working_frame = std::move(frame);
  object->packet = std::move(packet);
  return object.release();
}

bool video_decode(VideoDecoder* object, const uint8_t* packet, int packet_length, uint8_t* picture,
                  int32_t* picture_length, int bytes_per_pixel) {
  if (!object || object->closed) return false;
  // A zero length would be taken as the end of the stream and drain the
  // decoder for good, so it is refused like any other unusable packet.
  if (!packet || packet_length <= 0 || !picture || !picture_length) return false;

  AVCodecContext* context = object->codec_context.get();
  const int sent = send_packet(context, object->packet.get(), packet, packet_length);
  if (sent == kParameterSetsOnly) {
    *picture_length = 0;
    return true;
  }
  if (sent < 0) return false;

  AVFrame* frame = object->working_frame.get();
  const int received = avcodec_receive_frame(context, frame);
  *picture_length = 0;
  if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
  if (received < 0) return false;

  const int64_t pixels = static_cast<int64_t>(frame->width) * frame->height;
  if (frame->width <= 0 || frame->height <= 0 || pixels > kMaxDecodedPixels) return false;
  const AVPixelFormat destination = bytes_per_pixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  if (!scale_picture_to_packed(object->scaler, *frame, destination, picture)) return false;
  *picture_length = static_cast<int32_t>(pixels * (bytes_per_pixel == 4 ? 4 : 3));
  return true;
}

void release_video_decoder(VideoDecoder* decoder) noexcept {
  if (!decoder) return;
  decoder->closed = true;
  decoder->working_frame.reset();
  decoder->packet.reset();
  decoder->codec_context.reset();
  decoder->scaler.scaler.reset();
  delete decoder;
}

}  // namespace qc
