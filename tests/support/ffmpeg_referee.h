// The ffmpeg and ffprobe command-line tools as independent judges of the
// bitstreams the library writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qc_test {

// A scratch directory removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

// Runs a shell command and returns its standard output; exit_code receives
// the command's exit status.
std::string run_command(const std::string& command, int* exit_code);

struct StreamProbe {
  bool ok = false;
  std::string codec_name;  // "h264", "hevc"
  std::string pix_fmt;     // "yuv420p", "yuv444p"
  int width = 0;
  int height = 0;
  int frames = 0;  // frames ffprobe decodes
  // The colour description, in ffprobe's words ("smpte170m", "tv", or
  // "unknown" where the stream says nothing).
  std::string color_space;
  std::string color_range;
  std::string color_primaries;
  std::string color_transfer;
};

// ffprobe's view of a raw elementary stream; format is "h264" or "hevc".
StreamProbe probe_stream(const std::vector<uint8_t>& stream, const std::string& format);

// The stream decoded by ffmpeg into raw pictures of pix_fmt (e.g. "yuv420p",
// "bgra"), all frames one after another; empty when ffmpeg fails.
std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& stream, const std::string& format,
                                   const std::string& pix_fmt);

// The same, the pictures converted to `through_pix_fmt` first (e.g. "nv12",
// as a hardware decoder's download delivers them), keeping their colour
// description, and from there to pix_fmt. Linux only: empty elsewhere.
std::vector<uint8_t> decode_stream_through(const std::vector<uint8_t>& stream,
                                           const std::string& format,
                                           const std::string& through_pix_fmt,
                                           const std::string& pix_fmt);

// Peak signal-to-noise ratio of two byte sequences of the same length, in
// dB (99 for identical input). With a stride, only the first `used` bytes of
// every `stride` bytes count (e.g. 3 of 4 to skip alpha).
double psnr(const uint8_t* a, const uint8_t* b, size_t size, size_t stride = 1, size_t used = 1);

}  // namespace qc_test
