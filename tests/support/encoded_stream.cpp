/*
 * Encodes a synthetic moving picture through libavcodec and collects the packets. One frame buffer
 * and one packet are reused for the whole stream: each picture is painted, sent and drained before
 * the next, and a final flush collects what the encoder still holds. An encoder that cannot be
 * found or opened gives a stream with its size set and no packets.
 */
#include "support/encoded_stream.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "frame/av_owned.h"

namespace qc::test {

namespace {

void fill_pattern(AVFrame* frame, int index) {
  // Gradients that move with the index plus a bright square, so pictures
  // differ from frame to frame and scale smoothly.
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) {
      // At index 0 the squares cover x 40 to 79, 200 to 239 and so on, and each frame shifts them
      // 4 pixels right. Left of the shift the division gives zero or a negative number, so no
      // square appears there.
      const bool square = ((x - index * 4) / 40 % 4 == 1) && (y / 40 % 3 == 1);
      frame->data[0][y * frame->linesize[0] + x] =
          static_cast<uint8_t>(square ? 220 : 40 + (x + y + index * 3) % 160);
    }
  }
  for (int y = 0; y < frame->height / 2; ++y) {
    for (int x = 0; x < frame->width / 2; ++x) {
      frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(64 + (x + index) % 128);
      frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(64 + (y * 2) % 128);
    }
  }
}

// Stops at the first nonzero result, be it "needs more input", end of stream or an error. The
// bytes are copied out before the packet is unreferenced for reuse.
void drain(AVCodecContext* context, AVPacket* packet, EncodedStream& stream) {
  while (avcodec_receive_packet(context, packet) == 0) {
    if (packet->size > 0) stream.packets.emplace_back(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
}

}  // namespace

EncodedStream encode_stream(int codec, int width, int height, int frames,
                            const std::vector<int>& key_frames) {
  EncodedStream stream;
  stream.width = width;
  stream.height = height;
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec == 0 ? "libx264" : "libx265");
  if (!encoder) return stream;
  CodecContextPtr context(avcodec_alloc_context3(encoder));
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = {1, 30};
  context->framerate = {30, 1};
  // Streams shorter than this get no periodic key frame from the GOP length.
  context->gop_size = 1000;
  context->max_b_frames = 0;
  // For example, 320x240 asks for 307200 bits per second.
  context->bit_rate = int64_t(width) * height * 4;
  av_opt_set(context->priv_data, "preset", "ultrafast", 0);
  av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  av_opt_set(context->priv_data, "forced-idr", "1", 0);
  if (codec == 0) av_opt_set(context->priv_data, "x264-params", "log=-1", 0);
  if (codec != 0) av_opt_set(context->priv_data, "x265-params", "log-level=none", 0);
  if (avcodec_open2(context.get(), encoder, nullptr) < 0) return stream;
  FramePtr frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  av_frame_get_buffer(frame.get(), 0);
  PacketPtr packet(av_packet_alloc());
  for (int i = 0; i < frames; ++i) {
    // The encoder may still hold a reference to the last picture, so the buffer must be made
    // writable before it is painted again.
    av_frame_make_writable(frame.get());
    fill_pattern(frame.get(), i);
    frame->pts = i;
    const bool key = std::find(key_frames.begin(), key_frames.end(), i) != key_frames.end();
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    avcodec_send_frame(context.get(), frame.get());
    drain(context.get(), packet.get(), stream);
  }
  // A null frame starts the flush; no more frames can be sent after it.
  avcodec_send_frame(context.get(), nullptr);
  drain(context.get(), packet.get(), stream);
  return stream;
}

}  // namespace qc::test
