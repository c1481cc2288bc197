// Captures what is logged through FFmpeg's logger while it lives, the way a
// host application's own log callback would (the library never sets one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qc::test {

struct LoggedLine {
  bool has_context;
  int level;
  std::string text;
  int32_t last_error_code;  // GetLastErrorCode as a callback would read it then
};

class FfmpegLogCapture {
 public:
  FfmpegLogCapture();
  ~FfmpegLogCapture();  // puts FFmpeg's default callback back
  FfmpegLogCapture(const FfmpegLogCapture&) = delete;
  FfmpegLogCapture& operator=(const FfmpegLogCapture&) = delete;

  // Lines logged without a context object, the library's own.
  std::vector<std::string> own_lines() const;
  std::vector<LoggedLine> lines() const;
  void clear();
};

}  // namespace qc::test
