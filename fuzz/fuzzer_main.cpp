// The libFuzzer entry of one target; QC_FUZZ_BODY names its body.
#include "targets/fuzz_targets.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Damaged streams make FFmpeg's decoders log on every call.
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qc_fuzz::QC_FUZZ_BODY(data, size);
  return 0;
}
