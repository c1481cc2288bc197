#include "video_decode/picture_scaler.h"

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qc {

namespace {

// swscale takes the full-range YUVJ formats only as deprecated aliases (and
// logs a warning for each); the plain format with the source range set is the
// same conversion.
AVPixelFormat plain_twin(AVPixelFormat format, bool* full_range) {
  *full_range = true;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      *full_range = false;
      return format;
  }
}

int bytes_per_pixel_of(AVPixelFormat format) {
  return av_get_bits_per_pixel(av_pix_fmt_desc_get(format)) / 8;
}

// The exact kernel may stand in for the scaler: then the scaler itself needs
// no threads.
bool exact_candidate(const PictureShape& source, AVPixelFormat destination) {
  return source.format == AV_PIX_FMT_NV12 &&
         (destination == AV_PIX_FMT_BGR24 || destination == AV_PIX_FMT_BGRA) &&
         source.width % 2 == 0 && exact_nv12_to_rgb_proven();
}

SwsContext* make_scaler(const PictureShape& source, const PictureColour& colour,
                        AVPixelFormat destination, int threads) {
  bool full_range = false;
  const AVPixelFormat format = plain_twin(static_cast<AVPixelFormat>(source.format), &full_range);
  if (!sws_isSupportedInput(format)) return nullptr;
  SwsContext* scaler =
      threads > 1
          ? make_threaded_scaler(source.width, source.height, format, source.width, source.height,
                                 destination, picture_scaler_flags(source.width), threads)
          : sws_getContext(source.width, source.height, format, source.width, source.height,
                           destination, picture_scaler_flags(source.width), nullptr, nullptr,
                           nullptr);
  if (!scaler) return nullptr;
  // A matrix and a range mean nothing to a picture that is RGB already.
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (descriptor->flags & AV_PIX_FMT_FLAG_RGB) return scaler;
  const int range = full_range ? 1 : colour.full_range;
  // Nothing said: swscale's defaults stand untouched.
  if (colour.matrix < 0 && range < 0) return scaler;
  int* inverse_table = nullptr;
  int* table = nullptr;
  int source_range = 0, destination_range = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler, &inverse_table, &source_range, &table, &destination_range,
                               &brightness, &contrast, &saturation) < 0 ||
      sws_setColorspaceDetails(
          scaler, colour.matrix >= 0 ? sws_getCoefficients(colour.matrix) : inverse_table,
          range >= 0 ? range : source_range, table, destination_range, brightness, contrast,
          saturation) < 0) {
    sws_freeContext(scaler);
    return nullptr;
  }
  return scaler;
}

// One whole picture through the scaler: sws_scale, or sws_scale_frame for a
// threaded scaler (sws_scale runs on one thread whatever the context).
bool convert(PictureScaler& scaler, SwsContext* context, const AVFrame& picture,
             AVPixelFormat destination, uint8_t* const planes[4], const int line_sizes[4]) {
  if (scaler.threads <= 1 || !picture.buf[0]) {
    return sws_scale(context, picture.data, picture.linesize, 0, picture.height, planes,
                     line_sizes) == picture.height;
  }
  return scale_planes(scaler.frames, context,
                      {static_cast<AVPixelFormat>(picture.format), picture.width, picture.height,
                       picture.data, picture.linesize},
                      {destination, picture.width, picture.height, planes, line_sizes}) >= 0;
}

}  // namespace

int picture_scaler_flags(int width) {
#if defined(__x86_64__) || defined(__i386__)
  (void)width;
  return SWS_BICUBIC;
#else
  return width % 2 ? SWS_BICUBIC | SWS_ACCURATE_RND : SWS_BICUBIC;
#endif
}

PictureColour colour_of(const AVFrame& picture) {
  PictureColour colour;
  switch (picture.colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      colour.matrix = picture.colorspace;  // swscale numbers its matrices alike
      break;
    default:
      break;  // unmarked, or one swscale has no coefficients for
  }
  bool full_range_format = false;
  plain_twin(static_cast<AVPixelFormat>(picture.format), &full_range_format);
  // The YUVJ formats are full range whatever the mark says, also when the
  // picture is converted from a copy in another format (the window
  // decoder's download).
  if (picture.color_range == AVCOL_RANGE_JPEG || full_range_format) colour.full_range = 1;
  if (picture.color_range == AVCOL_RANGE_MPEG && !full_range_format) colour.full_range = 0;
  return colour;
}

SwsContext* scaler_for_picture(PictureScaler& scaler, const AVFrame& picture,
                               const PictureColour& colour, AVPixelFormat destination) {
  const PictureShape shape{picture.width, picture.height, picture.format};
  if (scaler.scaler && scaler.source == shape && scaler.colour == colour &&
      scaler.destination == destination) {
    return scaler.scaler.get();
  }
  scaler.exact.reset();
  scaler.exact_looked_for = false;
  scaler.scaler.reset(make_scaler(shape, colour, destination,
                                  exact_candidate(shape, destination) ? 1 : scaler.threads));
  scaler.source = scaler.scaler ? shape : PictureShape{};
  scaler.colour = scaler.scaler ? colour : PictureColour{};
  scaler.destination = scaler.scaler ? destination : AV_PIX_FMT_NONE;
  return scaler.scaler.get();
}

SwsContext* scaler_for_picture(PictureScaler& scaler, const AVFrame& picture,
                               AVPixelFormat destination) {
  return scaler_for_picture(scaler, picture, colour_of(picture), destination);
}

bool scale_picture_to_packed(PictureScaler& scaler, const AVFrame& picture,
                             AVPixelFormat destination, uint8_t* out) {
  return scale_picture_to_packed(scaler, picture, colour_of(picture), destination, out);
}

// The exact kernel for the scaler's pictures, made at the first one with the
// colour details swscale holds; null where it is not proven.
ExactNv12ToRgb* exact_for(PictureScaler& scaler, SwsContext* context, AVPixelFormat destination) {
  if (scaler.exact_looked_for) return scaler.exact.get();
  scaler.exact_looked_for = true;
  if (!exact_candidate(scaler.source, destination)) return nullptr;
  int* inverse_table = nullptr;
  int* table = nullptr;
  int destination_range = 0;
  ScalerColourDetails details;
  if (sws_getColorspaceDetails(context, &inverse_table, &details.full_range, &table,
                               &destination_range, &details.brightness, &details.contrast,
                               &details.saturation) < 0) {
    return nullptr;
  }
  std::memcpy(details.inverse_table, inverse_table, sizeof details.inverse_table);
  try {
    scaler.exact = make_exact_nv12_to_rgb(scaler.source.width, scaler.source.height,
                                          bytes_per_pixel_of(destination), details,
                                          std::max(1, scaler.threads));
  } catch (const std::bad_alloc&) {
    scaler.exact.reset();  // swscale converts instead
  }
  return scaler.exact.get();
}

bool scale_picture_to_packed(PictureScaler& scaler, const AVFrame& picture,
                             const PictureColour& colour, AVPixelFormat destination, uint8_t* out) {
  SwsContext* context = scaler_for_picture(scaler, picture, colour, destination);
  if (!context) return false;
  const int bytes_per_pixel = bytes_per_pixel_of(destination);
  if (ExactNv12ToRgb* exact = exact_for(scaler, context, destination)) {
    convert_exact_nv12_to_rgb(*exact, picture.data[0], picture.linesize[0], picture.data[1],
                              picture.linesize[1], out, picture.width * bytes_per_pixel);
    return true;
  }
  const size_t width = static_cast<size_t>(picture.width);
  const size_t height = static_cast<size_t>(picture.height);
  const size_t row = width * bytes_per_pixel;

  if (width % 16 == 0) {
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    const int line_sizes[4] = {static_cast<int>(row), 0, 0, 0};
    return convert(scaler, context, picture, destination, planes, line_sizes);
  }

  // Rows with room for one more block than the width needs, and one more row.
  const size_t padded_row = ((width + 15) / 16 + 1) * 16 * bytes_per_pixel;
  const size_t needed = padded_row * (height + 1);
  if (scaler.conversion_buffer_size < needed) {
    scaler.conversion_buffer.reset(static_cast<uint8_t*>(av_malloc(needed)));
    scaler.conversion_buffer_size = scaler.conversion_buffer ? needed : 0;
    if (!scaler.conversion_buffer) return false;
  }
  uint8_t* planes[4] = {scaler.conversion_buffer.get(), nullptr, nullptr, nullptr};
  const int line_sizes[4] = {static_cast<int>(padded_row), 0, 0, 0};
  if (!convert(scaler, context, picture, destination, planes, line_sizes)) return false;
  for (size_t y = 0; y < height; ++y) {
    std::memcpy(out + y * row, planes[0] + y * padded_row, row);
  }
  return true;
}

}  // namespace qc
