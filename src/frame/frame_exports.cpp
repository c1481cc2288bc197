#include "frame/export_guard.h"
#include "frame/last_error.h"

QC_API int32_t GetLastErrorCode(void) {
  return qc::last_error();
}
