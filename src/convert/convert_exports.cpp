// Exports of the colour converters: each hands its arguments to one routine.
#include "convert/i420_to_rgba32.h"
#include "frame/export_guard.h"

QC_API void YUV420PtoRGBA32(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  qc::guarded_void([&] { qc::i420_to_rgba32(src, dst, width, height); });
}
