#include "platform/console_note.h"

#include <cstdarg>
#include <cstdio>

#include "frame/log_hook.h"

namespace qc::platform {

void console_note(const char* format, ...) {
  char line[128];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (!log_to_hook(QC_LOG_INFO, line)) std::printf("%s\n", line);
}

}  // namespace qc::platform
