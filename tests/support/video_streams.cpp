/*
 * Makes compressed test streams and measures decoded pictures against references. A generated B,
 * G, R picture is converted by swscale into a planar frame, which goes to a video encoder or the
 * MJPEG encoder; other streams come from the ffmpeg tool through a pipe. A direct JPEG decode
 * yields unpadded planes together with the decoded frame, and the packed conversion works from
 * that frame. Calls that are checked report failure by throwing std::runtime_error.
 */
#include "support/video_streams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "frame/av_owned.h"
#include "video_decode/annex_b.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qc_test {

namespace {

constexpr Bgr kQuadrants[4] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

bool is_full_range(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
         format == AV_PIX_FMT_YUVJ444P;
}

// Maps a YUVJ alias to the plain format with the same plane layout. The full range that the alias
// implies is lost here, so the scaler has to set it separately.
AVPixelFormat plain_format(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    default:
      return format;
  }
}

// A scaler from B, G, R to a planar format of the same size, with the full
// range of a YUVJ format (or of `range`) and the matrix of `colorspace` set
// explicitly (swscale only warns about the YUVJ formats). Accurate rounding
// keeps swscale off its special BGR24 to 4:2:0 path, which ignores the range.
qc::ScalerPtr make_encoding_scaler(int width, int height, AVPixelFormat to,
                                   AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED,
                                   AVColorRange range = AVCOL_RANGE_UNSPECIFIED) {
  qc::ScalerPtr scaler(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height,
                                      plain_format(to), SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                      nullptr, nullptr));
  check(scaler != nullptr, "sws_getContext");
  const bool full = is_full_range(to) || range == AVCOL_RANGE_JPEG;
  if (full || colorspace != AVCOL_SPC_UNSPECIFIED) {
    int *inverse, *table, source_range, destination_range, brightness, contrast, saturation;
    // The setter replaces all these values at once, so the current ones are read first. Only the
    // output matrix and output range may change; the rest pass back unaltered.
    sws_getColorspaceDetails(scaler.get(), &inverse, &source_range, &table, &destination_range,
                             &brightness, &contrast, &saturation);
    const int* matrix =
        colorspace != AVCOL_SPC_UNSPECIFIED ? sws_getCoefficients(colorspace) : table;
    sws_setColorspaceDetails(scaler.get(), inverse, source_range, matrix, full ? 1 : 0, brightness,
                             contrast, saturation);
  }
  return scaler;
}

// Gives a new frame holding the picture in the given format. bgr must hold height tight rows of
// width * 3 bytes. Only size and format are set on the frame; timestamp and picture type are left
// to the caller.
qc::FramePtr bgr24_to_frame(const Bytes& bgr, int width, int height, AVPixelFormat format,
                            AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED,
                            AVColorRange range = AVCOL_RANGE_UNSPECIFIED) {
  qc::FramePtr frame(av_frame_alloc());
  check(frame != nullptr, "av_frame_alloc");
  frame->format = format;
  frame->width = width;
  frame->height = height;
  check(av_frame_get_buffer(frame.get(), 0) >= 0, "av_frame_get_buffer");
  qc::ScalerPtr scaler = make_encoding_scaler(width, height, format, colorspace, range);
  // swscale reads a little past the end of a packed source.
  Bytes padded(bgr.size() + 256);
  std::memcpy(padded.data(), bgr.data(), bgr.size());
  const uint8_t* source[1] = {padded.data()};
  const int source_stride[1] = {width * 3};
  sws_scale(scaler.get(), source, source_stride, 0, height, frame->data, frame->linesize);
  return frame;
}

// Copies out each packet that is ready, since the one packet object is reused. Needing more input
// and the end of the stream both show as a negative result, so the same loop serves between frames
// and after the flush.
void drain(AVCodecContext* context, AVPacket* packet, std::vector<Bytes>* out) {
  while (avcodec_receive_packet(context, packet) >= 0) {
    out->emplace_back(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
}

}  // namespace

Bytes make_bgr24_picture(int width, int height, int frame_index) {
  Bytes picture(static_cast<size_t>(width) * height * 3);
  // Edges on even rows and columns, so that 4:2:0 chroma does not straddle them.
  const int band_top = (height * 3 / 8) & ~1, band_bottom = (height * 5 / 8) & ~1;
  // Clearing the low bit rounds down to even, here and for the band: height 100 puts the band at
  // rows 36 (from 37) to 62 and the quadrant split at 50.
  const int half_width = (width / 2) & ~1, half_height = (height / 2) & ~1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 3];
      if (y >= band_top && y < band_bottom) {
        // The ramp moves 4 columns a frame and wraps from white to black: at width 320, x = 319
        // gives 254 in frame 0, and in frame 1 323 * 255 / 320 = 257, masked to 1.
        const uint8_t grey = static_cast<uint8_t>(((x + frame_index * 4) * 255 / width) & 0xFF);
        p[0] = p[1] = p[2] = grey;
        continue;
      }
      // The row picks 0 or 2 and the column adds 0 or 1, the same numbering quadrant_colour takes.
      const Bgr c = kQuadrants[(y >= half_height ? 2 : 0) + (x >= half_width ? 1 : 0)];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  return picture;
}

Bgr quadrant_colour(int quadrant) {
  return kQuadrants[quadrant];
}

// Tries the format on a throwaway 64x64 context and lets avcodec_open2 decide. A missing encoder
// or a failed allocation also counts as no, and nothing is encoded.
bool encoder_takes(const std::string& name, AVPixelFormat format) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
  if (!encoder) return false;
  qc::CodecContextPtr context(avcodec_alloc_context3(encoder));
  if (!context) return false;
  context->width = 64;
  context->height = 64;
  context->pix_fmt = format;
  context->time_base = {1, 25};
  if (name == "libx265") av_opt_set(context->priv_data, "x265-params", "log-level=none", 0);
  if (name == "libx264") av_opt_set(context->priv_data, "x264-params", "log=-1", 0);
  return avcodec_open2(context.get(), encoder, nullptr) >= 0;
}

// Returns the packets in the order the encoder emits them, which with B-frames is decoding order,
// not display order. Throws if the encoder is unknown, refuses the settings or rejects a frame.
std::vector<Bytes> encode_video(const VideoSettings& settings) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(settings.encoder.c_str());
  check(encoder != nullptr, "encoder not found");
  qc::CodecContextPtr context(avcodec_alloc_context3(encoder));
  check(context != nullptr, "avcodec_alloc_context3");
  context->width = settings.width;
  context->height = settings.height;
  context->pix_fmt = settings.pixel_format;
  context->time_base = {1, 25};
  context->framerate = {25, 1};
  // With a group as long as the sequence, no periodic key frame falls due after the first; extra
  // ones are requested through key_frames.
  context->gop_size = settings.frames;
  context->max_b_frames = settings.max_b_frames;
  const bool hevc = settings.encoder == "libx265";
  const std::string tune = settings.max_b_frames == 0 ? "zerolatency" : "";
  // Zero B-frames goes with zerolatency, which turns off lookahead so that packets come out as
  // frames go in. Otherwise the encoder may hold pictures back, and the last packets appear only
  // at the flush.
  av_opt_set(context->priv_data, "preset", settings.max_b_frames == 0 ? "ultrafast" : "veryfast",
             0);
  if (!tune.empty()) av_opt_set(context->priv_data, "tune", tune.c_str(), 0);
  av_opt_set(context->priv_data, "crf", std::to_string(settings.crf).c_str(), 0);
  if (hevc) {
    const std::string params = "log-level=none:bframes=" + std::to_string(settings.max_b_frames) +
                               (settings.key_frames.empty() ? "" : ":repeat-headers=1");
    av_opt_set(context->priv_data, "x265-params", params.c_str(), 0);
  } else {
    av_opt_set(context->priv_data, "x264-params", "log=-1", 0);
  }
  if (!settings.key_frames.empty()) av_opt_set(context->priv_data, "forced-idr", "1", 0);
  context->colorspace = settings.colorspace;
  context->color_range = settings.color_range;
  check(avcodec_open2(context.get(), encoder, nullptr) >= 0, "avcodec_open2");

  qc::PacketPtr packet(av_packet_alloc());
  std::vector<Bytes> packets;
  for (int i = 0; i < settings.frames; ++i) {
    qc::FramePtr frame = bgr24_to_frame(make_bgr24_picture(settings.width, settings.height, i),
                                        settings.width, settings.height, settings.pixel_format,
                                        settings.colorspace, settings.color_range);
    frame->pts = i;
    const auto& keys = settings.key_frames;
    if (std::find(keys.begin(), keys.end(), i) != keys.end()) frame->pict_type = AV_PICTURE_TYPE_I;
    check(avcodec_send_frame(context.get(), frame.get()) >= 0, "avcodec_send_frame");
    drain(context.get(), packet.get(), &packets);
  }
  // A null frame starts the flush, which releases pictures still held for reordering or lookahead.
  avcodec_send_frame(context.get(), nullptr);
  drain(context.get(), packet.get(), &packets);
  return packets;
}

namespace {

// Runs the tool through the shell and returns its standard output as bytes. -nostdin keeps it off
// the test's own input. The pipe is read to its end before closing, and a nonzero exit status or
// empty output throws.
Bytes run_ffmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -v error " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  check(pipe != nullptr, "popen");
  Bytes out;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    out.insert(out.end(), buffer, buffer + got);
  }
  check(pclose(pipe) == 0 && !out.empty(), "ffmpeg failed");
  return out;
}

}  // namespace

Bytes ffmpeg_tool_jpeg(const std::string& size, const std::string& pix_fmt) {
  return run_ffmpeg("-f lavfi -i testsrc2=size=" + size +
                    ":rate=25 -frames:v 1 -c:v mjpeg -q:v 3 " + "-pix_fmt " + pix_fmt +
                    " -f mjpeg -");
}

std::vector<Bytes> ffmpeg_tool_packets(const std::string& size, int frames,
                                       const std::string& codec_args, bool hevc) {
  const Bytes stream = run_ffmpeg("-f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                                  std::to_string(frames) + " -pix_fmt yuv420p " + codec_args +
                                  (hevc ? " -f hevc -" : " -f h264 -"));

  // FFmpeg's own parser cuts the raw stream into access units.
  const AVCodecID id = hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
  AVCodecParserContext* parser = av_parser_init(id);
  check(parser != nullptr, "av_parser_init");
  qc::CodecContextPtr context(avcodec_alloc_context3(avcodec_find_decoder(id)));
  std::vector<Bytes> packets;
  const uint8_t* data = stream.data();
  int left = static_cast<int>(stream.size());
  // The parser holds the last access unit until it knows where it ends. Once left reaches 0, the
  // empty input signals the end and makes it hand that unit over, so the loop stops only when a
  // call without input yields nothing.
  for (;;) {
    uint8_t* out = nullptr;
    int out_size = 0;
    const int used = av_parser_parse2(parser, context.get(), &out, &out_size, data, left,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // The unit may lie in the parser's own buffer, which the next call can overwrite, so it is
    // copied now.
    if (out_size > 0) packets.emplace_back(out, out + out_size);
    if (left == 0 && out_size == 0) break;
    data += used;
    left -= used;
  }
  av_parser_close(parser);
  return packets;
}

// Cuts at the first NAL unit that is not a parameter set. A packet of nothing but parameter sets
// leaves rest empty.
void split_parameter_sets(const Bytes& packet, bool hevc, Bytes* parameter_sets, Bytes* rest) {
  qc::NalUnitReader reader(packet.data(), packet.size(), hevc);
  qc::NalUnit unit;
  size_t split = packet.size();
  while (reader.next(&unit)) {
    // HEVC types 32 to 34 are VPS, SPS and PPS; H.264 types 7 and 8 are SPS and PPS. Only the
    // leading run counts: a delimiter or SEI unit in front would leave the sets behind it in rest.
    const bool parameter_set =
        hevc ? (unit.type >= 32 && unit.type <= 34) : (unit.type == 7 || unit.type == 8);
    if (!parameter_set) {
      split = unit.start;
      break;
    }
  }
  parameter_sets->assign(packet.begin(), packet.begin() + long(split));
  rest->assign(packet.begin() + long(split), packet.end());
}

namespace {

// Codes one frame as a JPEG image, taking size and format from the frame. The quality is written
// to a clone, so the caller's frame stays unchanged. One frame gives its packet at once, so no
// flush is needed.
Bytes encode_jpeg_frame(const AVFrame& picture) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(picture.format);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  check(encoder != nullptr, "no MJPEG encoder");
  qc::CodecContextPtr context(avcodec_alloc_context3(encoder));
  context->width = picture.width;
  context->height = picture.height;
  context->pix_fmt = format;
  context->time_base = {1, 25};
  context->flags |= AV_CODEC_FLAG_QSCALE;
  // FFmpeg keeps quality in lambda units, hence the factor on quantiser scale 2. The frame gets
  // the same value below, because with the QSCALE flag the encoder takes the quality from the
  // frame.
  context->global_quality = FF_QP2LAMBDA * 2;
  // JPEG is full range by convention, so the encoder takes limited-range YUV only with compliance
  // relaxed.
  if (!is_full_range(format)) {
    context->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    context->color_range = AVCOL_RANGE_MPEG;
  } else {
    context->color_range = AVCOL_RANGE_JPEG;
  }
  check(avcodec_open2(context.get(), encoder, nullptr) >= 0, "avcodec_open2 mjpeg");
  qc::FramePtr frame(av_frame_clone(&picture));
  check(frame != nullptr, "av_frame_clone");
  frame->quality = context->global_quality;
  qc::PacketPtr packet(av_packet_alloc());
  check(avcodec_send_frame(context.get(), frame.get()) >= 0, "send jpeg");
  check(avcodec_receive_packet(context.get(), packet.get()) >= 0, "receive jpeg");
  return Bytes(packet->data, packet->data + packet->size);
}

}  // namespace

Bytes encode_jpeg(int width, int height, AVPixelFormat format) {
  return encode_jpeg_frame(
      *bgr24_to_frame(make_bgr24_picture(width, height, 0), width, height, format));
}

Bytes encode_grey_jpeg(int width, int height) {
  qc::FramePtr frame = qc::allocate_video_frame(AV_PIX_FMT_YUVJ420P, width, height);
  check(frame != nullptr, "allocate_video_frame");
  for (int p = 0; p < 3; ++p) {
    // Chroma rows round up: height 5 has 3. Whole lines are filled, padding included, and 128 is
    // mid-grey in Y and neutral in U and V.
    const int rows = p == 0 ? height : (height + 1) / 2;
    std::memset(frame->data[p], 128, static_cast<size_t>(frame->linesize[p]) * rows);
  }
  return encode_jpeg_frame(*frame);
}

// The copying below assumes three planes of 8-bit samples, as YUV JPEG images give.
Planes reference_decode_jpeg(const Bytes& jpeg) {
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  qc::CodecContextPtr context(avcodec_alloc_context3(decoder));
  check(avcodec_open2(context.get(), decoder, nullptr) >= 0, "open mjpeg");
  qc::PacketPtr packet(av_packet_alloc());
  av_new_packet(packet.get(), static_cast<int>(jpeg.size()));
  std::memcpy(packet->data, jpeg.data(), jpeg.size());
  qc::FramePtr frame(av_frame_alloc());
  check(avcodec_send_packet(context.get(), packet.get()) >= 0, "send");
  check(avcodec_receive_frame(context.get(), frame.get()) >= 0, "receive");
  Planes planes;
  // The clone references the same buffers, so the decoded picture outlives this function for
  // reference_packed to convert.
  planes.frame.reset(av_frame_clone(frame.get()));
  planes.width = frame->width;
  planes.height = frame->height;
  planes.format = frame->format;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  for (int i = 0; i < 3; ++i) {
    const int w = i == 0 ? frame->width : AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w);
    const int h = i == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h);
    planes.plane_width[i] = w;
    planes.plane_height[i] = h;
    planes.plane[i].resize(static_cast<size_t>(w) * h);
    // Rows are copied singly because linesize may exceed the visible width through alignment
    // padding.
    for (int row = 0; row < h; ++row) {
      std::memcpy(&planes.plane[i][static_cast<size_t>(row) * w],
                  frame->data[i] + static_cast<ptrdiff_t>(row) * frame->linesize[i], w);
    }
  }
  return planes;
}

Bytes reference_packed(const Planes& planes, bool four_bytes) {
  // FFmpeg's own handling of the picture's format, YUVJ aliases included,
  // given rows with room to spare (its fast converters write whole blocks of
  // 16 pixels).
  const AVFrame& frame = *planes.frame;
  const AVPixelFormat to = four_bytes ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  qc::ScalerPtr scaler(sws_getContext(frame.width, frame.height,
                                      static_cast<AVPixelFormat>(frame.format), frame.width,
                                      frame.height, to, SWS_BICUBIC, nullptr, nullptr, nullptr));
  check(scaler != nullptr, "sws_getContext");
  const int bpp = four_bytes ? 4 : 3;
  const size_t row = static_cast<size_t>(frame.width) * bpp;
  // Each row gets 256 spare bytes, and the buffer one extra row, so wide writes stay inside it: at
  // width 100 with 3 bytes a pixel, rows hold 300 bytes and start 556 apart.
  const size_t roomy_row = row + 64 * 4;
  Bytes roomy(roomy_row * (frame.height + 1));
  uint8_t* destination[1] = {roomy.data()};
  const int destination_stride[1] = {static_cast<int>(roomy_row)};
  sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination,
            destination_stride);
  Bytes out(row * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    std::memcpy(&out[y * row], &roomy[y * roomy_row], row);
  }
  return out;
}

int largest_difference(const uint8_t* a, const uint8_t* b, size_t count) {
  int largest = 0;
  // The bytes promote to int, so the difference can go negative before abs. A count of 0 gives 0.
  for (size_t i = 0; i < count; ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  // Identical input would divide by zero, so it gets a fixed finite value; a count of 0 ends here
  // too.
  if (sum == 0) return 99.0;
  // This is 255 squared over the mean squared error: if each byte is off by 1, sum equals count
  // and the result is about 48.13 dB.
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(count) / sum);
}

// The fourth byte of each pixel is skipped, so alpha has no influence. The mean is over pixels * 3
// samples: one channel off by 3 in each pixel gives a mean of 3 and about 43.36 dB.
double psnr_bgra_against_bgr(const uint8_t* bgra, const uint8_t* bgr, size_t pixels) {
  double sum = 0;
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>(bgra[i * 4 + c]) - bgr[i * 3 + c];
      sum += d * d;
    }
  }
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(pixels * 3) / sum);
}

}  // namespace qc_test
