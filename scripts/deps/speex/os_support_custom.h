/* Built into Speex and SpeexDSP (OS_SUPPORT_CUSTOM): their warnings and notes
 * go to libQuelmoCodecs' logger, which hands them to the client's log handler
 * or, without one, writes them to standard error as Speex itself would. Only
 * for the static stacks linked into the library: qc_speex_log is defined there.
 * Fatal errors keep Speex's own handling. */
#ifndef QC_SPEEX_OS_SUPPORT_CUSTOM_H
#define QC_SPEEX_OS_SUPPORT_CUSTOM_H

#include <stdio.h>

/* level: 24 (warning) or 32 (note); line: one line without its line end. */
void qc_speex_log(int level, const char* line);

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
