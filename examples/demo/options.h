#pragma once

#include <string>

// What the user asked for on the command line.
struct Options {
  int width = 1280;
  int height = 720;
  bool size_given = false;
  int codec = 0;  // 0 H.264, 1 HEVC
  int quality = 23;
  double duration = 5.0;  // seconds of video and of audio
  int fps = 30;
  std::string out_dir = "out";
  bool private_server = false;  // start our own Xvfb even when DISPLAY works
  bool wayland = false;         // capture the Wayland session through the desktop portal
};

enum class ParseResult { kRun, kHelpShown, kBad };

// Fills `o` from argv; on kBad an error line has been printed to stderr.
ParseResult parse_options(int argc, char** argv, Options& o);

const char* codec_name(int codec);
