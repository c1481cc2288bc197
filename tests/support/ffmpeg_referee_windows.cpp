// The referee on Windows. Debian's ffmpeg and ffprobe are Linux programs
// that a test under wine cannot start, so the streams are judged by
// libavcodec's own parser and decoder instead (and libswscale for packed
// pictures): code of FFmpeg's, not of this library, as the programs are.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "frame/av_owned.h"
#include "support/ffmpeg_referee.h"

namespace qc_test {

TempDir::TempDir() {
  // The counter is shared by all objects of the process, and the process id keeps apart test
  // programs running at the same time. A directory left behind under the same name only costs an
  // attempt, as the next number is tried.
  static std::atomic<unsigned> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("qc_test_" + std::to_string(GetCurrentProcessId()) + "_" +
                                   std::to_string(counter++));
    // True means that the directory was created by this call. For one that already exists the
    // result is false, so its contents are never taken over and later deleted.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string run_command(const std::string& command, int* exit_code) {
  std::string output;
  // Binary mode keeps the C runtime from translating line ends in the output.
  FILE* pipe = _popen(command.c_str(), "rb");
  if (!pipe) {
    if (exit_code) *exit_code = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = _pclose(pipe);
  // _pclose gives the command's exit status directly, so no macros are needed to unpack it as on
  // Linux.
  if (exit_code) *exit_code = status;
  return output;
}

namespace {

// Parses the whole elementary stream and hands every decoded picture to
// each, in output order. False when the format or the decoder is unknown.
bool decode_all(const std::vector<uint8_t>& stream, const std::string& format,
                AVCodecContext** context_out, qc::CodecContextPtr& context,
                const std::function<void(const AVFrame*)>& each) {
  // Any other format maps to AV_CODEC_ID_NONE, for which no decoder is found, and the function
  // returns false.
  const AVCodecID id = format == "h264"   ? AV_CODEC_ID_H264
                       : format == "hevc" ? AV_CODEC_ID_HEVC
                                          : AV_CODEC_ID_NONE;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) return false;
  std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext*)> parser(av_parser_init(id),
                                                                                av_parser_close);
  // The context goes to the caller's owner, so the size and colour fields can still be read after
  // decoding. The parser, packet and frame are released on return.
  context.reset(avcodec_alloc_context3(codec));
  qc::PacketPtr packet(av_packet_alloc());
  qc::FramePtr frame(av_frame_alloc());
  if (!parser || !context || !packet || !frame) return false;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return false;
  *context_out = context.get();

  // One packet may release no picture or several, because decoders hold pictures back to reorder
  // them. The loop ends on any nonzero result, be it a need for more input, the end of the stream
  // or an error. The frame is unreferenced after each call, so the callback must copy what it
  // wants to keep.
  auto receive_all = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      each(frame.get());
      av_frame_unref(frame.get());
    }
  };
  const uint8_t* data = stream.data();
  int left = static_cast<int>(stream.size());
  // Broken packets are skipped, as the command-line tools do.
  for (bool flushing = false;;) {
    uint8_t* packet_data = nullptr;
    int packet_size = 0;
    // Each call consumes `used` bytes and yields at most one packet. The parser recognises the end
    // of a packet by the start of the next, so the last one comes out only when it is called with
    // no data, which is what flushing does.
    const int used = av_parser_parse2(parser.get(), context.get(), &packet_data, &packet_size,
                                      flushing ? nullptr : data, flushing ? 0 : left,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) break;
    if (!flushing) {
      data += used;
      left -= used;
    }
    if (packet_size > 0) {
      // The packet borrows the parser's bytes and has no buffer reference of its own, so freeing
      // it leaves them alone.
      packet->data = packet_data;
      packet->size = packet_size;
      avcodec_send_packet(context.get(), packet.get());
      // Taking out every ready picture before the next send keeps the decoder from refusing a
      // packet because its output is full.
      receive_all();
    }
    // Flushing repeats until the parser has nothing left to give.
    if (flushing && packet_size == 0) break;
    if (left == 0) flushing = true;
  }
  // A null packet switches the decoder to draining. Without it the pictures still held for
  // reordering would be missing from the frame count and the output.
  avcodec_send_packet(context.get(), nullptr);
  receive_all();
  return true;
}

}  // namespace

StreamProbe probe_stream(const std::vector<uint8_t>& stream, const std::string& format) {
  StreamProbe probe;
  qc::CodecContextPtr owner;
  AVCodecContext* context = nullptr;
  int frames = 0;
  if (!decode_all(stream, format, &context, owner, [&](const AVFrame*) { ++frames; })) {
    return probe;
  }
  // A stream from which no picture size was learned returns here with ok still false, even though
  // decode_all succeeded.
  if (context->width <= 0 || context->height <= 0) return probe;
  probe.codec_name = context->codec->name;
  const char* pix_fmt = av_get_pix_fmt_name(context->pix_fmt);
  probe.pix_fmt = pix_fmt ? pix_fmt : "";
  probe.width = context->width;
  probe.height = context->height;
  probe.frames = frames;
  // ffprobe's names: FFmpeg's own, "unknown" where the stream says nothing.
  const auto name = [](const char* text) { return std::string(text ? text : "unknown"); };
  probe.color_space = name(av_color_space_name(context->colorspace));
  probe.color_range = name(av_color_range_name(context->color_range));
  probe.color_primaries = name(av_color_primaries_name(context->color_primaries));
  probe.color_transfer = name(av_color_transfer_name(context->color_trc));
  probe.ok = true;
  return probe;
}

std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& stream, const std::string& format,
                                   const std::string& pix_fmt) {
  const AVPixelFormat target = av_get_pix_fmt(pix_fmt.c_str());
  if (target == AV_PIX_FMT_NONE) return {};
  std::vector<uint8_t> pictures;
  // The callback has no way to stop decode_all, so a failure is recorded here and the later
  // pictures are still processed.
  bool failed = false;
  qc::ScalerPtr scaler;
  qc::FramePtr converted(av_frame_alloc());
  if (!converted) return {};
  qc::CodecContextPtr owner;
  AVCodecContext* context = nullptr;
  const bool decoded = decode_all(stream, format, &context, owner, [&](const AVFrame* frame) {
    const AVFrame* source = frame;
    // sws_getCachedContext either returns the context it is given or frees it and makes another
    // for the new size or format. The pointer is therefore released first: if scaler still owned
    // it, reset would free a context that was just returned or was already gone.
    if (frame->format != target) {
      // The command-line tool's default scaler.
      scaler.reset(sws_getCachedContext(
          scaler.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
          frame->width, frame->height, target, SWS_BICUBIC, nullptr, nullptr, nullptr));
      // The previous picture's buffer must go before av_frame_get_buffer allocates a new one.
      // Unreferencing also resets format, width and height, so they are set again afterwards.
      av_frame_unref(converted.get());
      converted->format = target;
      converted->width = frame->width;
      converted->height = frame->height;
      // The order matters: scaling runs only once there is a scaler and a buffer to write to.
      // sws_scale returns the number of rows written, so zero counts as failure too.
      if (!scaler || av_frame_get_buffer(converted.get(), 0) < 0 ||
          sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, converted->data,
                    converted->linesize) <= 0) {
        failed = true;
        return;
      }
      source = converted.get();
    }
    // Alignment 1 packs the rows without padding, as raw video from the ffmpeg program is. A 4x2
    // yuv420p picture takes 8 + 2 + 2 = 12 bytes.
    const int size = av_image_get_buffer_size(target, source->width, source->height, 1);
    if (size <= 0) {
      failed = true;
      return;
    }
    // The old end is kept as an offset because resize may move the storage and would leave a
    // pointer dangling.
    const size_t at = pictures.size();
    pictures.resize(at + static_cast<size_t>(size));
    av_image_copy_to_buffer(pictures.data() + at, size, source->data, source->linesize, target,
                            source->width, source->height, 1);
  });
  // One failed picture discards them all, so a caller never gets a sequence with a gap from a
  // failed conversion.
  if (!decoded || failed) return {};
  return pictures;
}

std::vector<uint8_t> decode_stream_through(const std::vector<uint8_t>&, const std::string&,
                                           const std::string&, const std::string&) {
  return {};  // the ffmpeg tool's filter chain has no stand-in here
}

}  // namespace qc_test
