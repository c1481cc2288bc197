/*
 * Makes small encoded video and JPEG streams from computed gradients, so no media files are
 * needed. One path encodes through the library's own exported encoder, the others drive libavcodec
 * directly, which lets the caller pick the pixel format. Each encoded packet or image is copied
 * into its own vector. A failing step stops no process: the caller gets an empty result, or for
 * video the packets gathered so far.
 */
#include "targets/seed_streams.h"

#include "frame/av_owned.h"
#include "quelmo_codecs.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qc_fuzz {

// Luma is a diagonal gradient that moves with the frame number and wraps modulo 256: x 80, y 10,
// frame 1 gives 240 + 20 + 9 = 269, stored as 13. Both chroma planes are filled as one run after
// the luma.
std::vector<uint8_t> moving_picture(int width, int height, int frame) {
  std::vector<uint8_t> i420(static_cast<size_t>(width * height * 3 / 2));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      i420[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(x * 3 + y * 2 + frame * 9);
    }
  }
  for (size_t i = static_cast<size_t>(width * height); i < i420.size(); ++i) {
    i420[i] = static_cast<uint8_t>(96 + (i % 64) + frame * 5);
  }
  return i420;
}

std::vector<std::vector<uint8_t>> encoded_packets(int codec, int width, int height, int frames,
                                                  int gop, bool full_chroma) {
  std::vector<std::vector<uint8_t>> packets;
  QcVideoEncoder* encoder =
      VideoEncoderOpen2(full_chroma, 0, codec, 0, width, height, 25, gop, 30, 0, 0);
  if (!encoder) return packets;
  // The encode call is told no capacity, so the buffer is generous: the constant part dominates
  // for tiny pictures, 16x16 giving 1024 + 65536 bytes.
  std::vector<uint8_t> packet(static_cast<size_t>(width * height * 4 + 65536));
  for (int f = 0; f < frames; ++f) {
    const auto picture = moving_picture(width, height, f);
    int32_t length = 0;
    // A call may succeed with length 0, so there can be fewer packets than frames.
    if (VideoEncodeYUV420P(encoder, picture.data(), 0, f == 0, packet.data(), &length) &&
        length > 0) {
      packets.emplace_back(packet.begin(), packet.begin() + length);
    }
  }
  VideoEncoderClose(encoder);
  return packets;
}

// Codec 0 selects libx264, any other value libx265. The format must have three planes, since the
// fill loop writes planes 0 to 2.
std::vector<std::vector<uint8_t>> x26x_packets(int codec, int width, int height, int frames,
                                               AVPixelFormat format, const char* params,
                                               bool full_range) {
  std::vector<std::vector<uint8_t>> packets;
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec == 0 ? "libx264" : "libx265");
  if (!encoder) return packets;
  qc::CodecContextPtr context(avcodec_alloc_context3(encoder));
  if (!context) return packets;
  context->width = width;
  context->height = height;
  context->pix_fmt = format;
  context->time_base = {1, 25};
  context->max_b_frames = 0;
  context->color_range = full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  // The encoder reads its private options while opening, so they must be set before avcodec_open2.
  av_opt_set(context->priv_data, "preset", "ultrafast", 0);
  av_opt_set(context->priv_data, codec == 0 ? "x264-params" : "x265-params", params, 0);
  if (avcodec_open2(context.get(), encoder, nullptr) < 0) return packets;
  qc::FramePtr frame(av_frame_alloc());
  qc::PacketPtr packet(av_packet_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return packets;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  const int bytes = desc->comp[0].depth > 8 ? 2 : 1;
  const auto drain = [&] {
    // Runs until the encoder wants more input or is finished; both come back as negative codes.
    // The bytes are copied first because the unref releases them.
    while (avcodec_receive_packet(context.get(), packet.get()) >= 0) {
      packets.emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet.get());
    }
  };
  for (int f = 0; f < frames; ++f) {
    // The encoder may still hold a reference to the last picture's buffers; this gives the frame
    // its own copy before it is overwritten.
    if (av_frame_make_writable(frame.get()) < 0) return packets;
    for (int plane = 0; plane < 3; ++plane) {
      // Subsampled chroma rounds up, so a width of 33 halves to 17 columns.
      const int w = plane == 0 ? width : AV_CEIL_RSHIFT(width, desc->log2_chroma_w);
      const int h = plane == 0 ? height : AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
      for (int y = 0; y < h; ++y) {
        uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
        for (int x = 0; x < w; ++x) {
          const int value = plane == 0 ? (x * 3 + y * 2 + f * 9) & 0xFF : 96 + ((x + y + f) & 63);
          if (bytes == 2) {
            // Shifting by 2 takes 8-bit values to 10-bit range: 255 becomes 1020.
            reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value << 2);
          } else {
            row[x] = static_cast<uint8_t>(value);
          }
        }
      }
    }
    frame->pts = f;
    if (avcodec_send_frame(context.get(), frame.get()) < 0) return packets;
    drain();
  }
  // A null frame starts flushing, so the second drain collects packets the encoder had delayed.
  avcodec_send_frame(context.get(), nullptr);
  drain();
  return packets;
}

std::vector<uint8_t> jpeg_image(int width, int height, AVPixelFormat format, int shade) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return {};
  qc::CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return {};
  context->width = width;
  context->height = height;
  context->pix_fmt = format;
  context->time_base = {1, 25};
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return {};
  qc::FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? width : AV_CEIL_RSHIFT(width, desc->log2_chroma_w);
    const int h = plane == 0 ? height : AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // One byte per sample, so the format must be 8-bit. The shade moves luma only; chroma at
        // the origin is 137 in plane 1 and 146 in plane 2.
        frame->data[plane][y * frame->linesize[plane] + x] =
            static_cast<uint8_t>(plane == 0 ? x * 4 + y * 2 + shade : 128 + (x - y) + plane * 9);
      }
    }
  }
  qc::PacketPtr packet(av_packet_alloc());
  if (avcodec_send_frame(context.get(), frame.get()) < 0 ||
      avcodec_receive_packet(context.get(), packet.get()) < 0) {
    return {};
  }
  return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

}  // namespace qc_fuzz
