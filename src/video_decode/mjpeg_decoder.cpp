#include "video_decode/mjpeg_decoder.h"

#include <cstring>
#include <memory>

#include "convert/i422_to_i420.h"
#include "convert/yuv_to_rgb_tables.h"
#include "quelmo_codecs.h"
#include "video_decode/packet_send.h"
#include "video_decode/picture_scaler.h"

namespace qc {

namespace {

// The stream decides the picture size; the cap bounds what one call writes.
constexpr int64_t kMaxPicturePixels = QC_MJPEG_MAX_PICTURE_PIXELS;

enum class ChromaLayout { k420, k422, k444, kOther };

// The limited-range formats have the same planes as their full-range twins
// (FFmpeg gives them for JPEGs marked as limited range).
ChromaLayout chroma_layout(int format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV420P:
      return ChromaLayout::k420;
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV422P:
      return ChromaLayout::k422;
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUV444P:
      return ChromaLayout::k444;
    default:
      return ChromaLayout::kOther;
  }
}

struct PlaneSizes {
  size_t width[3];
  size_t height[3];
};

PlaneSizes tight_plane_sizes(const PictureShape& shape) {
  const size_t w = static_cast<size_t>(shape.width);
  const size_t h = static_cast<size_t>(shape.height);
  size_t cw = w / 2, ch = h / 2;
  switch (chroma_layout(shape.format)) {
    case ChromaLayout::k422:
      ch = h;
      break;
    case ChromaLayout::k444:
      cw = w;
      ch = h;
      break;
    default:
      break;
  }
  return {{w, cw, cw}, {h, ch, ch}};
}

// The picture's Y, U and V planes without row padding: the frame's own when
// its rows are already tight, else copies in the object's plane buffers
// (made at the first picture that needs them; every picture has the first
// one's shape). False when the buffers cannot be made.
bool tight_planes(MjpegDecoder& object, const AVFrame& frame, const uint8_t* planes[3]) {
  const PlaneSizes sizes = tight_plane_sizes(object.first_picture);
  bool tight = true;
  for (int i = 0; i < 3; ++i) {
    tight = tight && static_cast<size_t>(frame.linesize[i]) == sizes.width[i];
  }
  if (tight) {
    for (int i = 0; i < 3; ++i) planes[i] = frame.data[i];
    return true;
  }
  if (!object.planes_made) {
    for (int i = 0; i < 3; ++i) {
      object.planes[i].reset(static_cast<uint8_t*>(av_malloc(sizes.width[i] * sizes.height[i])));
      if (!object.planes[i]) {
        for (auto& plane : object.planes) plane.reset();
        return false;
      }
    }
    object.planes_made = true;
  }
  for (int i = 0; i < 3; ++i) {
    uint8_t* out = object.planes[i].get();
    for (size_t row = 0; row < sizes.height[i]; ++row) {
      std::memcpy(out + row * sizes.width[i], frame.data[i] + row * frame.linesize[i],
                  sizes.width[i]);
    }
    planes[i] = out;
  }
  return true;
}

}  // namespace

MjpegDecoder* open_mjpeg_decoder(int width, int height) {
  ensure_yuv_to_rgb_tables();
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  if (!decoder) return nullptr;
  CodecContextPtr context(avcodec_alloc_context3(decoder));
  if (!context) return nullptr;
  // The size is not preset: FFmpeg would take any image less than 3/4 of the
  // preset height for one field of an interlaced picture and refuse it, where
  // every image is to be decoded at its own size.
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  // FFmpeg refuses a larger image before it allocates the picture.
  context->max_pixels = kMaxPicturePixels;
  if (avcodec_open2(context.get(), decoder, nullptr) < 0) return nullptr;

  FramePtr frame = allocate_video_frame(AV_PIX_FMT_YUV420P, width, height);
  if (!frame) return nullptr;
  PacketPtr packet(av_packet_alloc());
  if (!packet) return nullptr;

  auto object = std::make_unique<MjpegDecoder>();
  object->codec_context = std::move(context);
  object->working_frame = std::move(frame);
  object->packet = std::move(packet);
  return object.release();
}

bool mjpeg_decode(MjpegDecoder* object, const uint8_t* image, int length, uint8_t* colour,
                  int bytes_per_pixel, uint8_t* i420) {
  if (!object || object->closed || !image || length <= 0) return false;

  AVCodecContext* context = object->codec_context.get();
  if (send_packet(context, object->packet.get(), image, length) < 0) return false;

  AVFrame* frame = object->working_frame.get();
  const int received = avcodec_receive_frame(context, frame);
  if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
  if (received < 0 || frame->width <= 0 || frame->height <= 0) return false;
  if (static_cast<int64_t>(frame->width) * frame->height > kMaxPicturePixels) return false;

  // One decoder serves one camera: its scaler, its plane buffers and the
  // caller's outputs are all sized by the first picture.
  const PictureShape shape{frame->width, frame->height, frame->format};
  if (object->first_picture.width == 0) {
    object->first_picture = shape;
  } else if (!(shape == object->first_picture)) {
    return false;
  }

  // Every reason to fail is settled before the first byte is written.
  const ChromaLayout layout = chroma_layout(frame->format);
  const bool writes_i420 = i420 && (layout == ChromaLayout::k420 || layout == ChromaLayout::k422);
  if (writes_i420 && ((frame->width | frame->height) & 1)) return false;
  const AVPixelFormat destination = bytes_per_pixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  if (colour && !scaler_for_picture(object->scaler, *frame, destination)) return false;
  const uint8_t* planes[3] = {};
  if (writes_i420 && !tight_planes(*object, *frame, planes)) return false;

  if (colour && !scale_picture_to_packed(object->scaler, *frame, destination, colour)) return false;
  if (writes_i420) {
    const size_t w = static_cast<size_t>(frame->width);
    const size_t h = static_cast<size_t>(frame->height);
    if (layout == ChromaLayout::k422) {
      i422_to_i420(planes[0], planes[1], planes[2], i420, frame->width, frame->height);
    } else {
      std::memcpy(i420, planes[0], w * h);
      std::memcpy(i420 + w * h, planes[1], w * h / 4);
      std::memcpy(i420 + w * h * 5 / 4, planes[2], w * h / 4);
    }
  }
  return true;
}

void release_mjpeg_decoder(MjpegDecoder* decoder) noexcept {
  if (!decoder) return;
  decoder->closed = true;
  decoder->working_frame.reset();
  decoder->packet.reset();
  decoder->codec_context.reset();
  decoder->scaler.scaler.reset();
  if (decoder->planes_made) {
    for (auto& plane : decoder->planes) plane.reset();
    decoder->planes_made = false;
  }
  delete decoder;
}

}  // namespace qc
