/*
 * Swaps FFmpeg's process-wide log callback for one that stores each message in a global list, and
 * hands out copies of that list. The callback and the reading methods take the same mutex, so
 * messages may arrive from decoder threads while a test reads. The list and the callback belong to
 * the process, not to the object: a second capture alive at once would empty the first one's
 * lines, and whichever is destroyed first ends the capture for both.
 */
#include "support/ffmpeg_log_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "frame/last_error.h"

extern "C" {
#include <libavutil/log.h>
}

namespace qc::test {

namespace {

std::mutex g_mutex;
std::vector<LoggedLine> g_lines;

void capture(void* context, int level, const char* format, va_list arguments) {
  // vsnprintf cuts a longer message to 1023 characters and still terminates it.
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::lock_guard<std::mutex> guard(g_mutex);
  g_lines.push_back({context != nullptr, level, text, last_error()});
}

}  // namespace

FfmpegLogCapture::FfmpegLogCapture() {
  clear();
  av_log_set_callback(capture);
}

FfmpegLogCapture::~FfmpegLogCapture() {
  av_log_set_callback(av_log_default_callback);
}

namespace {

// av_cpu_count's note, logged without a context by the first count in the
// process, wherever that happens to fall; FFmpeg's, not the library's.
bool is_core_count_note(const std::string& text) {
  return text.starts_with("detected ") && text.find(" logical cores") != std::string::npos;
}

}  // namespace

std::vector<std::string> FfmpegLogCapture::own_lines() const {
  std::lock_guard<std::mutex> guard(g_mutex);
  std::vector<std::string> out;
  for (const auto& line : g_lines) {
    if (!line.has_context && !is_core_count_note(line.text)) out.push_back(line.text);
  }
  return out;
}

std::vector<LoggedLine> FfmpegLogCapture::lines() const {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_lines;
}

void FfmpegLogCapture::clear() {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_lines.clear();
}

}  // namespace qc::test
