/* Built into Speex and SpeexDSP (OS_SUPPORT_CUSTOM): their warnings and notes
 * go to libQuelmoCodecs' logger, which hands them to the client's log handler
 * or, without one, writes them to standard error as Speex itself would.
 * Fatal errors keep Speex's own handling. */
#ifndef QC_SPEEX_OS_SUPPORT_CUSTOM_H
#define QC_SPEEX_OS_SUPPORT_CUSTOM_H

#include <stdio.h>

#ifdef _WIN32
/* A DLL cannot call into the library that loads it: each Speex DLL exports
 * this pointer (one variable for the whole DLL: built with -fcommon), which
 * QuelmoCodecs sets to its logger; until then the DLL writes the line
 * itself. */
void (*qc_speex_log_hook)(int level, const char* line);
static inline void qc_speex_log(int level, const char* line) {
  if (qc_speex_log_hook) {
    qc_speex_log_hook(level, line);
  } else {
    fprintf(stderr, "%s\n", line);
  }
}
#else
/* level: 24 (warning) or 32 (note); line: one line without its line end.
 * Defined by the library that links these archives. */
void qc_speex_log(int level, const char* line);
#endif

#define OVERRIDE_SPEEX_WARNING
static inline void speex_warning(const char* str) {
#ifndef DISABLE_WARNINGS
  char line[512];
  snprintf(line, sizeof line, "warning: %s", str);
  qc_speex_log(24, line);
#endif
}

#define OVERRIDE_SPEEX_WARNING_INT
static inline void speex_warning_int(const char* str, int val) {
#ifndef DISABLE_WARNINGS
  char line[512];
  snprintf(line, sizeof line, "warning: %s %d", str, val);
  qc_speex_log(24, line);
#endif
}

#define OVERRIDE_SPEEX_NOTIFY
static inline void speex_notify(const char* str) {
#ifndef DISABLE_NOTIFICATIONS
  char line[512];
  snprintf(line, sizeof line, "notification: %s", str);
  qc_speex_log(32, line);
#endif
}

#endif
