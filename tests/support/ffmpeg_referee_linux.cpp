// The referee on Linux: Debian's ffmpeg and ffprobe programs.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/ffmpeg_referee.h"

namespace qc_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qc_test_XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the writable string, which afterwards holds
  // the name of the new directory.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code a failed removal is dropped instead of thrown, which from a destructor
  // would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Only standard output is collected. An exit code of -1 means that the pipe could not be opened or
// that the command did not exit normally, for example because a signal killed it.
std::string run_command(const std::string& command, int* exit_code) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (exit_code) *exit_code = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // The output is read to its end first: a command blocked on a full pipe would never exit, and
  // pclose waits for the exit.
  const int status = pclose(pipe);
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

StreamProbe probe_stream(const std::vector<uint8_t>& stream, const std::string& format) {
  TempDir dir;
  const std::string input = dir.file("stream." + format);
  write_file(input, stream);
  int code = 0;
  // -count_frames makes ffprobe decode the stream, which is what fills nb_read_frames. With
  // noprint_wrappers=1 each entry is a bare key=value line.
  const std::string output = run_command(
      "ffprobe -v error -f " + format + " -count_frames -select_streams v:0 -show_entries " +
          "stream=codec_name,pix_fmt,width,height,nb_read_frames,color_space,color_range," +
          "color_primaries,color_transfer -of default=noprint_wrappers=1 '" + input + "'",
      &code);
  StreamProbe probe;
  if (code != 0) return probe;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // "width=640" splits at index 5 into "width" and "640". The numeric fields go through atoi, so
    // a value that is no number, such as "N/A", becomes 0.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "codec_name") probe.codec_name = value;
    if (key == "pix_fmt") probe.pix_fmt = value;
    if (key == "width") probe.width = std::atoi(value.c_str());
    if (key == "height") probe.height = std::atoi(value.c_str());
    if (key == "nb_read_frames") probe.frames = std::atoi(value.c_str());
    if (key == "color_space") probe.color_space = value;
    if (key == "color_range") probe.color_range = value;
    if (key == "color_primaries") probe.color_primaries = value;
    if (key == "color_transfer") probe.color_transfer = value;
  }
  // A run that succeeds without finding a video stream prints no codec_name, and the probe then
  // stays not ok.
  probe.ok = !probe.codec_name.empty();
  return probe;
}

std::vector<uint8_t> decode_stream_through(const std::vector<uint8_t>& stream,
                                           const std::string& format,
                                           const std::string& through_pix_fmt,
                                           const std::string& pix_fmt) {
  TempDir dir;
  const std::string input = dir.file("stream." + format);
  const std::string output = dir.file("pictures.raw");
  write_file(input, stream);
  // "nv12" becomes " -vf format=nv12". An empty name adds no filter, which is how decode_stream
  // shares this function.
  const std::string through = through_pix_fmt.empty() ? "" : " -vf format=" + through_pix_fmt;
  int code = 0;
  // -nostdin keeps ffmpeg from reading the test's own standard input.
  run_command("ffmpeg -v error -nostdin -f " + format + " -i '" + input + "'" + through +
                  " -f rawvideo -pix_fmt " + pix_fmt + " -y '" + output + "'",
              &code);
  if (code != 0) return {};
  // The pictures are loaded into memory before dir goes out of scope and deletes the file.
  return read_file(output);
}

std::vector<uint8_t> decode_stream(const std::vector<uint8_t>& stream, const std::string& format,
                                   const std::string& pix_fmt) {
  return decode_stream_through(stream, format, "", pix_fmt);
}

}  // namespace qc_test
