// The main job: runs the library's road on generated content and shows what
// happened.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "png_writer.h"
#include "quelmo_codecs.h"

namespace {

// A natural-looking test picture in I420: a diagonal luma gradient with a
// soft disc, and chroma that sweeps across the frame.
std::vector<uint8_t> make_test_picture(int w, int h) {
  std::vector<uint8_t> i420(static_cast<size_t>(w) * h * 3 / 2);
  uint8_t* y = i420.data();
  uint8_t* u = y + w * h;
  uint8_t* v = u + (w / 2) * (h / 2);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const double dx = c - w * 0.6, dy = r - h * 0.45;
      const double disc = std::exp(-(dx * dx + dy * dy) / (2.0 * (h * 0.15) * (h * 0.15)));
      y[r * w + c] = static_cast<uint8_t>(16 + 150.0 * (r + c) / (w + h) + 69.0 * disc);
    }
  }
  for (int r = 0; r < h / 2; ++r) {
    for (int c = 0; c < w / 2; ++c) {
      u[r * (w / 2) + c] = static_cast<uint8_t>(64 + 128.0 * c / (w / 2));
      v[r * (w / 2) + c] = static_cast<uint8_t>(192 - 128.0 * r / (h / 2));
    }
  }
  return i420;
}

struct Options {
  int width = 1280;
  int height = 720;
  std::string out_dir = "out";
};

void print_help() {
  std::printf(
      "usage: quelmo_demo [--size WxH] [--out DIR]\n"
      "  --size WxH   picture size (even numbers), default 1280x720\n"
      "  --out DIR    output folder, default ./out\n");
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      print_help();
      std::exit(0);
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 ||
          o.height <= 0 || (o.width | o.height) & 1) {
        std::fprintf(stderr, "quelmo_demo: --size wants WxH with even positive numbers\n");
        return false;
      }
    } else if (a == "--out" && i + 1 < argc) {
      o.out_dir = argv[++i];
    } else {
      std::fprintf(stderr, "quelmo_demo: unknown argument '%s' (see --help)\n", a.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return 2;
  std::error_code ec;
  std::filesystem::create_directories(o.out_dir, ec);
  if (ec) {
    std::fprintf(stderr, "quelmo_demo: cannot create the output folder %s\n", o.out_dir.c_str());
    return 1;
  }
  const auto i420 = make_test_picture(o.width, o.height);
  std::vector<uint8_t> rgba(static_cast<size_t>(o.width) * o.height * 4);
  YUV420PtoRGBA32(i420.data(), rgba.data(), o.width, o.height);
  const std::string png = o.out_dir + "/i420_to_rgba.png";
  const std::string error = write_png_rgba(png, rgba.data(), o.width, o.height);
  if (!error.empty()) {
    std::fprintf(stderr, "quelmo_demo: %s\n", error.c_str());
    return 1;
  }
  std::printf("converted a %dx%d I420 test picture to RGBA with YUV420PtoRGBA32: %s\n", o.width,
              o.height, png.c_str());
  std::printf("last error code: %d\n", GetLastErrorCode());
  return 0;
}
