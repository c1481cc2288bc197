// The main job: the screen-share road of the library for real. The desktop
// is captured, encoded, sent through a decoder that draws into a window (on
// a server of its own, as the receiver's, when the demo starts its X
// servers); a speech-like signal goes through the resampler, Speex,
// AAC and Opus. Prints a progress line and a summary, writes a PNG and WAV
// files. A client of the shared library: the public header only.
#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavutil/log.h>
}
#include <string>

#include "audio_road.h"
#include "options.h"
#include "quelmo_codecs.h"
#include "video_road.h"

namespace {

// A stage that never ran has zero calls and gets no row, so the table lists only what this run
// used. Both figures come from the same time sum: 150 calls in 3 s print as 50.0 fps and 20.00 ms.
void print_stage(const StageTimer& s) {
  if (s.calls == 0) return;
  std::printf("  %-40s %7lld %9.1f %9.2f\n", s.name.c_str(), static_cast<long long>(s.calls),
              s.calls_per_second(), s.ms_per_call());
}

// `audio_seconds_per_call` is the length of sound one call handles, so the last column is sound
// processed over time spent: 500 calls of 0.010 s that took 0.05 s in total give 5 / 0.05 = 100
// times realtime.
void print_audio_stage(const StageTimer& s, double audio_seconds_per_call) {
  if (s.calls == 0) return;
  const double realtime = s.seconds > 0 ? s.calls * audio_seconds_per_call / s.seconds : 0;
  std::printf("  %-40s %7lld %9.3f %10.0f\n", s.name.c_str(), static_cast<long long>(s.calls),
              s.ms_per_call(), realtime);
}

// Multiplying by 8.0 moves the sum to double before it grows. 1,250,000 bytes over 5 s give 2000
// kbit/s; a length of zero gives 0 instead of a division by zero.
double kbit_per_second(int64_t bytes, double seconds) {
  return seconds > 0 ? bytes * 8.0 / seconds / 1000.0 : 0.0;
}

void print_video(const Options& o, const VideoReport& v) {
  // Bitrates are taken over the stream's nominal length, not the wall clock: 150 frames at 30 fps
  // count as 5 s however long the run took. parse_options keeps fps at 1 or more, so the division
  // holds.
  const double stream_seconds = static_cast<double>(v.frames) / o.fps;
  std::printf("\nvideo: %d frames of %dx%d, %s at quality %d, %d fps (%.1f s of wall clock)\n",
              v.frames, v.width, v.height, codec_name(o.codec), o.quality, o.fps, v.wall_seconds);
  std::printf("display: %s\n", v.display.c_str());
  if (v.stale_captures) {
    std::printf("captures without a new image (previous image sent again): %d\n", v.stale_captures);
  }
  std::printf("\n  %-40s %7s %9s %9s\n", "stage", "calls", "fps", "ms/frame");
  print_stage(v.scene);
  print_stage(v.capture);
  print_stage(v.encode_bgra);
  print_stage(v.window_decode);
  print_stage(v.convert);
  print_stage(v.encode_i420);
  print_stage(v.plain_decode);
  // Times are held in seconds and scaled to milliseconds here: a latency sum of 4.5 s over 150
  // shown pictures prints as 30.0 ms. Both divisors are checked, because a run may end with
  // nothing shown.
  std::printf(
      "\n  road 1 as a pipeline (sender thread: capture, encode; receiver thread: window\n"
      "  decode with download): %lld pictures shown, %.1f fps end to end,\n"
      "  latency from capture to window %.1f ms mean, %.1f ms max\n",
      static_cast<long long>(v.shown), v.pipeline_seconds > 0 ? v.shown / v.pipeline_seconds : 0.0,
      v.shown ? v.latency_seconds_sum * 1000 / v.shown : 0.0, v.latency_seconds_max * 1000);
  std::printf(
      "  road 2 (comparison) runs on a low-priority thread with the frames it finds idle\n");
  std::printf("\n  %-46s %7s %9s %10s %9s\n", "stream", "packets", "kbit/s", "PSNR mean",
              "PSNR min");
  // PsnrStats starts min_db at 1e9, so without any compared picture that start value would be
  // printed; the test on `pictures` puts 0 in its place. mean_db makes the same check itself.
  std::printf("  %-46s %7lld %9.1f %7.2f dB %6.2f dB\n",
              v.window_path ? "VideoEncodeRGBA32 -> window decoder"
                            : "VideoEncodeRGBA32 -> plain decoder (no window)",
              static_cast<long long>(v.bgra_packets), kbit_per_second(v.bgra_bytes, stream_seconds),
              v.bgra_psnr.mean_db(), v.bgra_psnr.pictures ? v.bgra_psnr.min_db : 0.0);
  std::printf("  %-46s %7lld %9.1f %7.2f dB %6.2f dB\n",
              "converter -> VideoEncodeYUV420P -> plain dec.",
              static_cast<long long>(v.i420_packets), kbit_per_second(v.i420_bytes, stream_seconds),
              v.i420_psnr.mean_db(), v.i420_psnr.pictures ? v.i420_psnr.min_db : 0.0);
  std::printf(
      "  PSNR is of the decoded pictures against the captured frames (%lld and %lld "
      "pictures).\n",
      static_cast<long long>(v.bgra_psnr.pictures), static_cast<long long>(v.i420_psnr.pictures));
  if (v.window_path) {
    std::printf("  The window shows the last decoded picture at %.2f dB.\n", v.window_psnr);
  }
}

void print_round_trip(const char* name, const RoundTrip& trip, double seconds) {
  // Without a packet the SNR and lag carry no measurement, so the row says why it is empty instead
  // of printing them.
  if (trip.packets == 0) {
    std::printf("  %-40s %7d   (too short for a packet)\n", name, 0);
    return;
  }
  std::printf("  %-40s %7lld %9.1f %7.2f dB %6d\n", name, static_cast<long long>(trip.packets),
              kbit_per_second(trip.bytes, seconds), trip.snr.snr_db, trip.snr.lag);
}

void print_audio(const AudioReport& a) {
  std::printf("\naudio: %.1f s of speech-like sound, 48 kHz stereo float\n", a.seconds);
  std::printf("\n  %-40s %7s %9s %10s\n", "stage", "calls", "ms/call", "x realtime");
  // The second argument has to match the sound each call of that stage consumes, or the realtime
  // column is wrong. An AAC call counts as 1024 samples at 48 kHz, about 21.3 ms; Speex and Opus
  // calls count as 20 ms.
  print_audio_stage(a.resample, 0.010);
  print_audio_stage(a.speex.encode, 0.020);
  print_audio_stage(a.speex.decode, 0.020);
  print_audio_stage(a.aac.encode, 1024.0 / 48000);
  print_audio_stage(a.aac.decode, 1024.0 / 48000);
  print_audio_stage(a.opus.encode, 0.020);
  print_audio_stage(a.opus.decode, 0.020);
  std::printf("\n  %-40s %7s %9s %10s %6s\n", "round trip", "packets", "kbit/s", "SNR", "lag");
  // The bitrate is spread over the whole signal, so the frames the VAD dropped pull the Speex
  // figure down.
  print_round_trip("Speex wideband, VAD + denoise (16 kHz)", a.speex, a.seconds);
  print_round_trip("AAC (48 kHz stereo)", a.aac, a.seconds);
  print_round_trip("Opus (48 kHz stereo)", a.opus, a.seconds);
  std::printf(
      "  Speex packets dropped by VAD: %lld of %lld frames (%.0f%%); its SNR is over the "
      "frames sent.\n  SNR is against the codec's input, at the lag (samples) that "
      "matches best.\n",
      static_cast<long long>(a.speex_dropped), static_cast<long long>(a.speex_frames),
      a.speex_frames ? 100.0 * a.speex_dropped / a.speex_frames : 0.0);
}

}  // namespace

// The exit status is 0 after a full run or the help text, 2 for a bad command line and 1 when the
// run itself fails. The video road finishes before the audio road starts, and the summary appears
// only if both succeed.
int main(int argc, char** argv) {
  Options o;
  switch (parse_options(argc, argv, o)) {
    case ParseResult::kHelpShown:
      return 0;
    case ParseResult::kBad:
      return 2;
    case ParseResult::kRun:
      break;
  }
  // create_directories returns false when the folder already exists, so the error code is tested
  // and not the result. The is_directory check then confirms that the path really is a folder.
  std::error_code ec;
  std::filesystem::create_directories(o.out_dir, ec);
  if (ec || !std::filesystem::is_directory(o.out_dir)) {
    std::fprintf(stderr, "quelmo_demo: cannot create the output folder %s\n", o.out_dir.c_str());
    return 1;
  }
  // The codecs' own chatter (x264's statistics and the like) would bury the
  // summary; errors still show.
  av_log_set_level(AV_LOG_ERROR);
  std::printf("QuelmoCodecs demo: %.1f s of a screen share with %s at quality %d, and its audio\n",
              o.duration, codec_name(o.codec), o.quality);
  // Output to a pipe or file is buffered; flushing here shows the heading before the long run and
  // ahead of messages on stderr.
  std::fflush(stdout);

  VideoReport video;
  std::string error;
  if (!run_video_road(o, video, error)) {
    std::fprintf(stderr, "\nquelmo_demo: video: %s\n", error.c_str());
    return 1;
  }
  AudioReport audio;
  if (!run_audio_road(o, audio, error)) {
    std::fprintf(stderr, "\nquelmo_demo: audio: %s\n", error.c_str());
    return 1;
  }

  std::printf("\n==== summary ====\n");
  print_video(o, video);
  print_audio(audio);
  std::printf("\nfiles:\n");
  for (const auto& f : video.files) std::printf("  %s\n", f.c_str());
  for (const auto& f : audio.files) std::printf("  %s\n", f.c_str());
  return 0;
}
