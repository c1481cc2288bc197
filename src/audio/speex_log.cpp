/*
 * Hands each Speex message, level unchanged, to the shared log function.
 */
#include "audio/speex_log.h"

#include "frame/log_hook.h"

extern "C" void qc_speex_log(int level, const char* line) noexcept {
  qc::log_or_stderr(level, line);
}
