// The library's entry for the Speex libraries' own warnings (level
// QC_LOG_WARNING) and notes (QC_LOG_INFO), one line without its line end each
// (scripts/deps/speex/os_support_custom.h): the log handler, else standard
// error. The static archives call it by name; the Speex DLLs of Windows
// through the hook platform::connect_speex_hooks points at it. A system
// Speex writes to standard error itself.
#pragma once

extern "C" void qc_speex_log(int level, const char* line) noexcept;
