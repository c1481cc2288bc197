/*
 * Turns the command line into an Options value, reading arguments from left to right, and holds
 * the help text. Fields without an argument keep their defaults, and a repeated option overwrites
 * the earlier one. The first bad argument prints one line through bad and ends the parse, and the
 * help option ends it too. Fields set before that point stay changed, so `o` is meant for use only
 * after kRun.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The text is itself the printf format, so a percent sign added here must be doubled. The defaults
// it quotes are typed by hand and have to follow those in Options.
void print_help() {
  std::printf(
      "usage: quelmo_demo [options]\n"
      "\n"
      "Runs the screen-share road of QuelmoCodecs for real: captures the desktop,\n"
      "encodes it, decodes it into a window, and sends a\n"
      "speech-like signal through the resampler, Speex, AAC and Opus. Prints a\n"
      "progress line and a summary, and writes a PNG and WAV files.\n"
      "\n"
      "When DISPLAY names no usable X server (or with --xvfb) the demo starts a\n"
      "private Xvfb that shows a moving test scene, which is captured, and a\n"
      "second one, as the receiver's machine, that holds the decoding window. On\n"
      "an existing display the window goes beside the captured part.\n"
      "\n"
      "options:\n"
      "  --size WxH      picture size, even numbers from 64 to 4096\n"
      "                  (default 1280x720; on an existing display the size of\n"
      "                  monitor 0, and a smaller size captures its top-left part)\n"
      "  --codec NAME    h264 or hevc (default h264)\n"
      "  --quality Q     0 (best) to 51, the encoder's CRF/QP (default 23)\n"
      "  --duration S    seconds of video and of audio, 0.1 to 600 (default 5)\n"
      "  --fps N         frames per second, 1 to 120 (default 30)\n"
      "  --out DIR       output folder (default ./out)\n"
      "  --xvfb          always use a private Xvfb, even when DISPLAY works\n"
      "  --wayland       capture the Wayland session of the environment\n"
      "                  (WAYLAND_DISPLAY, the session bus) through the desktop\n"
      "                  portal and PipeWire; the X display, or a private Xvfb,\n"
      "                  only holds the decoding window\n"
      "  --help          this text\n"
      "\n"
      "files written to DIR:\n"
      "  frames.png                   captured | decoded | window contents\n"
      "  speech_48k_stereo.wav        the synthesized input (32-bit float)\n"
      "  resampled_16k_mono.wav       after AudioResamplerAction10ms\n"
      "  speex_decoded_16k_mono.wav   after SpeexEncode and SpeexDecode\n"
      "  aac_decoded_48k_stereo.wav   after the AAC round trip\n"
      "  opus_decoded_48k_stereo.wav  after the Opus round trip\n");
}

// `fmt` goes to fprintf as the format with `value` as its one argument, so each message must hold
// exactly one %s.
bool bad(const char* fmt, const char* value) {
  std::fprintf(stderr, "quelmo_demo: ");
  std::fprintf(stderr, fmt, value);
  std::fprintf(stderr, " (see --help)\n");
  return false;
}

// The whole text must be a number: "12x" leaves `end` on the x, and an empty text leaves it at the
// start. strtol clamps a number too big for long, and the range test then refuses it. The test
// runs before the narrowing to int, and `out` is written only on success.
bool parse_int(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// Every value but 0 is named HEVC; the parser stores only 0 or 1.
const char* codec_name(int codec) {
  return codec == 0 ? "H.264" : "HEVC";
}

ParseResult parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // The branch that uses this comes before those that read argv[++i], so they need no bounds
    // check of their own. A new option with a value has to join the list there. The ++i also steps
    // the loop past the value, so `--out --xvfb` names a folder "--xvfb".
    const bool has_value = i + 1 < argc;
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      print_help();
      return ParseResult::kHelpShown;
    } else if (std::strcmp(a, "--xvfb") == 0) {
      o.private_server = true;
    } else if (std::strcmp(a, "--wayland") == 0) {
      o.wayland = true;
    } else if (!has_value &&
               (std::strcmp(a, "--size") == 0 || std::strcmp(a, "--codec") == 0 ||
                std::strcmp(a, "--quality") == 0 || std::strcmp(a, "--duration") == 0 ||
                std::strcmp(a, "--fps") == 0 || std::strcmp(a, "--out") == 0)) {
      bad("%s wants a value", a);
      return ParseResult::kBad;
    } else if (std::strcmp(a, "--size") == 0) {
      const char* v = argv[++i];
      int w = 0, h = 0;
      // `tail` catches anything after the height: "1280x720p" makes sscanf return 3, and only 2 is
      // accepted. (w | h) & 1 is set when either number is odd, so 1281x720 is refused as well.
      char tail = 0;
      if (std::sscanf(v, "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 || w > 4096 ||
          h > 4096 || (w | h) & 1) {
        bad("--size wants WxH with even numbers from 64 to 4096, not '%s'", v);
        return ParseResult::kBad;
      }
      o.width = w;
      o.height = h;
      // Records that the size was asked for, which the numbers alone cannot tell: `--size
      // 1280x720` equals the default.
      o.size_given = true;
    } else if (std::strcmp(a, "--codec") == 0) {
      const char* v = argv[++i];
      if (std::strcmp(v, "h264") == 0 || std::strcmp(v, "H.264") == 0) {
        o.codec = 0;
      } else if (std::strcmp(v, "hevc") == 0 || std::strcmp(v, "h265") == 0) {
        o.codec = 1;
      } else {
        bad("--codec is h264 or hevc, not '%s'", v);
        return ParseResult::kBad;
      }
    } else if (std::strcmp(a, "--quality") == 0) {
      if (!parse_int(argv[++i], 0, 51, o.quality)) {
        // `i` has already moved on to the value, so argv[i] is the text that was refused.
        bad("--quality wants a number from 0 to 51, not '%s'", argv[i]);
        return ParseResult::kBad;
      }
    } else if (std::strcmp(a, "--fps") == 0) {
      if (!parse_int(argv[++i], 1, 120, o.fps)) {
        bad("--fps wants a number from 1 to 120, not '%s'", argv[i]);
        return ParseResult::kBad;
      }
    } else if (std::strcmp(a, "--duration") == 0) {
      const char* v = argv[++i];
      char* end = nullptr;
      o.duration = std::strtod(v, &end);
      // The lower bound is written as a negation so that "nan", which strtod accepts, is refused:
      // every comparison with NaN is false. "inf" falls to the upper bound.
      if (end == v || *end != '\0' || !(o.duration >= 0.1) || o.duration > 600.0) {
        bad("--duration wants seconds from 0.1 to 600, not '%s'", v);
        return ParseResult::kBad;
      }
    } else if (std::strcmp(a, "--out") == 0) {
      o.out_dir = argv[++i];
      if (o.out_dir.empty()) {
        bad("--out wants a folder%s", "");
        return ParseResult::kBad;
      }
    } else {
      // Words without dashes end here too, as there are no positional arguments.
      bad("unknown argument '%s'", a);
      return ParseResult::kBad;
    }
  }
  return ParseResult::kRun;
}
