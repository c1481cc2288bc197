#include "frame/log_hook.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "frame/export_guard.h"

extern "C" {
#include <libavutil/log.h>
}

namespace qc {
namespace {

struct LogHook {
  QcLogCallback callback = nullptr;
  int32_t level = QC_LOG_QUIET;
  void* user = nullptr;
};

std::mutex g_hook_mutex;
LogHook g_hook;
// The hook's level, read without the lock: FFmpeg calls its logger for every
// message at every level, on every codec thread, and most are filtered out.
// INT_MAX while no callback is set, so that nothing is dropped before the
// default logger sees it.
std::atomic<int32_t> g_filter_level{INT_MAX};

LogHook current_hook() noexcept {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  return g_hook;
}

// FFmpeg hands over pieces of lines; its prefix ("[h264 @ 0x...] ") belongs
// to the first piece of each line only, as in its default logger.
thread_local int t_print_prefix = 1;

void ffmpeg_to_hook(void* context, int level, const char* format, va_list args) {
  if (level > g_filter_level.load(std::memory_order_relaxed)) return;
  const LogHook hook = current_hook();
  if (!hook.callback) {
    av_log_default_callback(context, level, format, args);
    return;
  }
  if (level > hook.level) return;
  char line[1024];
  av_log_format_line2(context, level, format, args, line, sizeof line, &t_print_prefix);
  if (line[0] == '\0') return;
  hook.callback(level, line, hook.user);
}

}  // namespace

bool log_to_hook(int32_t level, const char* line) noexcept {
  if (level > g_filter_level.load(std::memory_order_relaxed)) return true;
  const LogHook hook = current_hook();
  if (!hook.callback) return false;
  if (level > hook.level) return true;
  try {
    std::string text(line);
    text += '\n';
    hook.callback(level, text.c_str(), hook.user);
  } catch (...) {
  }
  return true;
}

void log_or_stderr(int32_t level, const char* line) noexcept {
  if (log_to_hook(level, line)) return;
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace qc

QC_API void QcSetLogHandler(QcLogCallback callback, int32_t level, void* user) {
  {
    std::lock_guard<std::mutex> lock(qc::g_hook_mutex);
    qc::g_hook.callback = callback;
    qc::g_hook.level = level;
    qc::g_hook.user = user;
    qc::g_filter_level.store(callback ? level : INT_MAX, std::memory_order_relaxed);
  }
  // FFmpeg's own level stays as it is: the hook filters by its level alone.
  av_log_set_callback(callback ? qc::ffmpeg_to_hook : av_log_default_callback);
}
