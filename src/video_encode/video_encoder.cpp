#include "video_encode/video_encoder.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "convert/yuv_to_rgb_tables.h"
#include "video_encode/colour_description.h"
#include "video_encode/frame_fill.h"
#include "video_encode/packet_output.h"
#include "video_encode/vendor_encoder.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace qc {

namespace {

// What a codec context is configured from, at opening and at every
// hardware restart.
struct ContextSetup {
  bool hardware;
  int codec;
  int width;
  int height;
  int frames_per_second;
  int gop_size;
  int quality;
  AVPixelFormat pixel_format;
};

ContextSetup setup_of(const VideoEncoder& encoder) {
  return {encoder.hardware,
          encoder.codec,
          encoder.width,
          encoder.height,
          encoder.frames_per_second,
          encoder.gop_size,
          encoder.quality,
          static_cast<AVPixelFormat>(encoder.pixel_format)};
}

// quality + offset, held at INT_MAX rather than overflowing for a quality
// far outside 0 to 51.
int quantiser_limit(int quality, int offset) {
  const int64_t limit = static_cast<int64_t>(quality) + offset;
  return limit > INT_MAX ? INT_MAX : static_cast<int>(limit);
}

void configure_context(AVCodecContext* context, const ContextSetup& setup) {
  context->width = setup.width;
  context->height = setup.height;
  context->time_base = AVRational{1, setup.frames_per_second};
  context->framerate = AVRational{setup.frames_per_second, 1};
  context->gop_size = setup.gop_size;
  context->bit_rate = encoder_bit_rate(setup.width, setup.height, setup.quality);
  context->pix_fmt = setup.pixel_format;
  context->max_b_frames = 0;
  context->me_range = 16;
  context->max_qdiff = 3;
  context->thread_count = 0;
  describe_bt601_limited_range(context);
  // Frame threads make x264 hold back one packet per thread, so the software
  // H.264 encoder keeps the sliced threads its zero-latency tuning asks for.
  context->thread_type = (!setup.hardware && setup.codec == 0) ? FF_THREAD_SLICE : FF_THREAD_FRAME;
  if (setup.hardware) {
    context->qmin = quantiser_limit(setup.quality, 5);
    context->qmax = quantiser_limit(setup.quality, 15);
    context->qblur = 0.0f;
  }
}

// The x264/x265 private options. x265 also gets one frame thread (it holds
// back a frame per extra thread otherwise), closed GOPs with forced IDR (so a
// key-frame request gives an IDR picture with its parameter sets, not a
// plain I picture), and its own console log limited to errors.
bool software_options(int codec, int quality, AVDictionary** options) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", quality);
  if (av_dict_set(options, "preset", "ultrafast", 0) < 0) return false;
  if (codec == 0) {
    return av_dict_set(options, "tune", "zerolatency", 0) >= 0 &&
           av_dict_set(options, "crf", number, 0) >= 0;
  }
  char params[96];
  std::snprintf(params, sizeof params, "qp=%d:frame-threads=1:open-gop=0:log-level=error", quality);
  return av_dict_set(options, "tune", "zero-latency", 0) >= 0 &&
         av_dict_set(options, "x265-params", params, 0) >= 0 &&
         av_dict_set(options, "forced-idr", "1", 0) >= 0;
}

// A key-frame request to a hardware encoder starts a new stream: the context
// is released and a new one, configured alike, is opened on the encoder
// looked up again. A failed reopening leaves an unopened context behind, so
// every send fails until a later restart succeeds.
void restart_hardware_encoder(VideoEncoder* encoder) {
  const ContextSetup setup = setup_of(*encoder);
  encoder->codec_context.reset();
  const AVCodec* codec = find_vendor_encoder(encoder->vendor, encoder->codec);
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return;
  configure_context(context.get(), setup);
  if (codec) avcodec_open2(context.get(), codec, nullptr);
  encoder->codec_context = std::move(context);
}

bool usable(const VideoEncoder* encoder) {
  return encoder && !encoder->closed && encoder->working_frame && encoder->packet;
}

// Steps shared by both inputs once the working frame holds the picture.
bool send_and_receive(VideoEncoder* encoder, bool key_frame, uint8_t* packet,
                      int32_t* packet_length) {
  if (key_frame && encoder->hardware) restart_hardware_encoder(encoder);
  AVCodecContext* context = encoder->codec_context.get();
  if (!context || avcodec_send_frame(context, encoder->working_frame.get()) < 0) return false;
  return receive_packet_out(context, encoder->packet.get(), encoder_packet_bound(encoder), packet,
                            packet_length);
}

AVPictureType picture_type(const VideoEncoder& encoder, bool key_frame) {
  if (encoder.pixel_format == AV_PIX_FMT_NV12) return AV_PICTURE_TYPE_P;
  return key_frame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
}

}  // namespace

int64_t encoder_bit_rate(int width, int height, int quality) {
  const float pixels = static_cast<float>(static_cast<int64_t>(width) * height) / 76800.0f;
  const float share = static_cast<float>(52 - static_cast<int64_t>(quality)) / 52.0f;
  const float rate = (245760.0f * pixels) * share;
  // Truncation toward zero into 32 bits; sizes no encoder accepts saturate
  // instead of overflowing.
  if (!(rate < 2147483648.0f)) return INT32_MAX;
  if (!(rate > -2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(rate);
}

int encoder_frame_alignment(int width) {
  const int half = width / 2;
  int alignment = 64;
  while (half % alignment != 0 && alignment > 1) alignment /= 2;
  return alignment;
}

VideoEncoder* open_video_encoder(const VideoEncoderConfig& config) {
  ensure_yuv_to_rgb_tables();

  const bool hardware = is_hardware_vendor(config.vendor);
  const AVCodec* codec =
      hardware ? find_vendor_encoder(config.vendor, config.codec)
               : avcodec_find_encoder(config.codec == 0 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
  if (!codec) return nullptr;

  AVPixelFormat pixel_format = AV_PIX_FMT_YUV420P;
  if (hardware && config.vendor == kGpuVendorIntel) {
    pixel_format = AV_PIX_FMT_NV12;
  } else if (!hardware && config.full_chroma) {
    pixel_format = AV_PIX_FMT_YUV444P;
  }
  const ContextSetup setup{hardware,
                           config.codec,
                           config.width,
                           config.height,
                           config.frames_per_second,
                           config.vendor == kGpuVendorAmd ? 90 : config.gop_size,
                           config.quality,
                           pixel_format};

  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return nullptr;
  configure_context(context.get(), setup);

  AVDictionary* options = nullptr;
  if (!hardware && !software_options(config.codec, config.quality, &options)) {
    av_dict_free(&options);
    return nullptr;
  }
  const int opened = avcodec_open2(context.get(), codec, &options);
  av_dict_free(&options);
  if (opened < 0) return nullptr;

  FramePtr frame = allocate_video_frame(pixel_format, context->width, context->height,
                                        encoder_frame_alignment(context->width));
  if (!frame) return nullptr;
  PacketPtr packet(av_packet_alloc());
  if (!packet) return nullptr;

  auto encoder = std::make_unique<VideoEncoder>();
  encoder->codec_context = std::move(context);
  encoder->working_frame = std::move(frame);
  encoder->packet = std::move(packet);
  encoder->pixel_format = pixel_format;
  encoder->hardware = hardware;
  encoder->vendor = config.vendor;
  encoder->codec = config.codec;
  encoder->width = setup.width;
  encoder->height = setup.height;
  encoder->frames_per_second = setup.frames_per_second;
  encoder->gop_size = setup.gop_size;
  encoder->quality = setup.quality;
  return encoder.release();
}

int64_t encoder_packet_bound(const VideoEncoder* encoder) {
  return video_packet_bound(encoder->width, encoder->height,
                            encoder->pixel_format == AV_PIX_FMT_YUV444P);
}

bool encode_packed_frame(VideoEncoder* encoder, const uint8_t* frame, int bytes_per_pixel,
                         bool key_frame, uint8_t* packet, int32_t* packet_length) {
  if (!usable(encoder) || !frame || !packet || !packet_length) return false;
  if (bytes_per_pixel != 3 && bytes_per_pixel != 4) return false;
  // The encoder may still hold the previous picture (a hardware encoder's
  // queue); writing into it would change a frame already sent.
  AVFrame* working = encoder->working_frame.get();
  if (av_frame_make_writable(working) < 0) return false;
  if (!fill_frame_from_packed(*encoder, frame, bytes_per_pixel)) return false;
  working->pict_type = picture_type(*encoder, key_frame);
  return send_and_receive(encoder, key_frame, packet, packet_length);
}

void release_video_encoder(VideoEncoder* encoder) noexcept {
  if (!encoder) return;
  encoder->closed = true;
  encoder->working_frame.reset();
  encoder->packet.reset();
  encoder->codec_context.reset();
  encoder->packed_scaler = PackedSourceScaler{};
  delete encoder;
}

bool encode_i420_frame(VideoEncoder* encoder, const uint8_t* frame, bool key_frame, uint8_t* packet,
                       int32_t* packet_length) {
  if (!usable(encoder) || !frame || !packet || !packet_length) return false;
  AVFrame* working = encoder->working_frame.get();
  if (av_frame_make_writable(working) < 0) return false;
  if (!fill_frame_from_i420(working, frame)) return false;
  working->pict_type = picture_type(*encoder, key_frame);
  return send_and_receive(encoder, key_frame, packet, packet_length);
}

}  // namespace qc
