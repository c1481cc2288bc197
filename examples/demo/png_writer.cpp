/*
 * Encodes one RGBA picture with FFmpeg and writes the result to disk: one frame goes in, one
 * packet comes out, and its bytes are the PNG file. Each early return frees the FFmpeg objects
 * through their unique_ptr. The file is opened only after encoding has worked, so a failed encode
 * leaves an existing file untouched.
 */
#include "png_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

std::string write_png_rgba(const std::string& path, const uint8_t* rgba, int width, int height) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) return "FFmpeg has no PNG encoder";
  auto free_ctx = [](AVCodecContext* c) { avcodec_free_context(&c); };
  std::unique_ptr<AVCodecContext, decltype(free_ctx)> ctx(avcodec_alloc_context3(codec), free_ctx);
  auto free_frame = [](AVFrame* f) { av_frame_free(&f); };
  std::unique_ptr<AVFrame, decltype(free_frame)> frame(av_frame_alloc(), free_frame);
  auto free_packet = [](AVPacket* p) { av_packet_free(&p); };
  std::unique_ptr<AVPacket, decltype(free_packet)> packet(av_packet_alloc(), free_packet);
  if (!ctx || !frame || !packet) return "out of memory";
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = AV_PIX_FMT_RGBA;
  // FFmpeg refuses to open a video encoder without a time base, even for a single still picture.
  ctx->time_base = {1, 1};
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return "cannot open the PNG encoder";
  frame->format = AV_PIX_FMT_RGBA;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return "out of memory";
  // The copy goes row by row because linesize may include padding, while the source rows are
  // packed at width * 4 bytes.
  for (int r = 0; r < height; ++r) {
    std::memcpy(frame->data[0] + r * frame->linesize[0], rgba + static_cast<size_t>(r) * width * 4,
                static_cast<size_t>(width) * 4);
  }
  if (avcodec_send_frame(ctx.get(), frame.get()) < 0 ||
      avcodec_receive_packet(ctx.get(), packet.get()) < 0) {
    return "the PNG encoder failed";
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot create " + path;
  const bool ok =
      std::fwrite(packet->data, 1, packet->size, file) == static_cast<size_t>(packet->size);
  // fclose writes out buffered data, so a full disk may show only here. It stands first in the
  // test so that the file is closed after a short fwrite too.
  if (std::fclose(file) != 0 || !ok) return "cannot write " + path;
  return {};
}
