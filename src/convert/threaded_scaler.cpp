#include "convert/threaded_scaler.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace qc {

SwsContext* make_threaded_scaler(int width, int height, AVPixelFormat source, int to_width,
                                 int to_height, AVPixelFormat destination, int flags, int threads) {
  SwsContext* scaler = sws_alloc_context();
  if (!scaler) return nullptr;
  if (av_opt_set_int(scaler, "srcw", width, 0) < 0 ||
      av_opt_set_int(scaler, "srch", height, 0) < 0 ||
      av_opt_set_int(scaler, "src_format", source, 0) < 0 ||
      av_opt_set_int(scaler, "dstw", to_width, 0) < 0 ||
      av_opt_set_int(scaler, "dsth", to_height, 0) < 0 ||
      av_opt_set_int(scaler, "dst_format", destination, 0) < 0 ||
      av_opt_set_int(scaler, "sws_flags", flags, 0) < 0 ||
      av_opt_set_int(scaler, "threads", threads, 0) < 0 ||
      sws_init_context(scaler, nullptr, nullptr) < 0) {
    sws_freeContext(scaler);
    return nullptr;
  }
  return scaler;
}

}  // namespace qc
