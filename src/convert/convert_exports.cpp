// Exports of the colour converters: each hands its arguments to one routine.
#include "convert/i420_to_rgba32.h"
#include "convert/rgb_to_i420.h"
#include "convert/rgba32_to_i420_converter.h"
#include "convert/yuy2_to_rgb.h"
#include "frame/export_guard.h"

namespace {

// The handle is the record's own address under an opaque type, so nothing is looked up and a null
// handle stays null.
qc::Rgba32ToI420Converter* record_of(QcRgba32ToI420Converter* handle) {
  return reinterpret_cast<qc::Rgba32ToI420Converter*>(handle);
}

}  // namespace

QC_API void YUV420PtoRGBA32(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height) {
  qc::guarded_void([&] { qc::i420_to_rgba32(src, dst, width, height); });
}

QC_API void ConvertYUY2toRGB24(int32_t width, int32_t height, const uint8_t* src_yuy2,
                               uint8_t* dst_rgb24, QcBool swap_chroma, QcBool flip) {
  qc::guarded_void([&] {
    // The C signature puts the sizes first while the routine wants the buffers first, source
    // before destination.
    qc::yuy2_to_rgb24(src_yuy2, dst_rgb24, width, height, qc::from_c_bool(swap_chroma),
                      qc::from_c_bool(flip));
  });
}

QC_API void ConvertYUY2toRGBA32(int32_t width, int32_t height, const uint8_t* src_yuy2,
                                uint8_t* dst_rgba32, uint8_t* dst_i420, QcBool swap_chroma,
                                QcBool flip, QcBool mirror) {
  qc::guarded_void([&] {
    // The flags are filled by position: swap, flip, mirror. Reordering the fields of Yuy2Flags
    // would change their meaning here without a compile error.
    const qc::Yuy2Flags flags{qc::from_c_bool(swap_chroma), qc::from_c_bool(flip),
                              qc::from_c_bool(mirror)};
    qc::convert_yuy2_to_rgba32_and_i420(src_yuy2, dst_rgba32, dst_i420, width, height, flags);
  });
}

QC_API void RGB24toYUV420P(int32_t width, int32_t height, const uint8_t* src_rgb24,
                           uint8_t* dst_i420) {
  qc::guarded_void([&] { qc::rgb24_to_i420(src_rgb24, dst_i420, width, height); });
}

QC_API void RGBA32toYUV420P(int32_t width, int32_t height, const uint8_t* src_rgba32,
                            uint8_t* dst_i420) {
  qc::guarded_void([&] { qc::rgba32_to_i420(src_rgba32, dst_i420, width, height); });
}

QC_API QcRgba32ToI420Converter* RGBA32toI420ConverterOpen(int32_t source_width,
                                                          int32_t source_height,
                                                          int32_t destination_width,
                                                          int32_t destination_height) {
  // The nullptr is the result handed to the guard for the case where the call cannot give one.
  return qc::guarded<QcRgba32ToI420Converter*>(nullptr, [&] {
    // release() passes ownership out to the caller, who gives the handle back through
    // RGBA32toI420ConverterClose. Without it the owning pointer would destroy the converter on
    // return.
    return reinterpret_cast<QcRgba32ToI420Converter*>(
        qc::open_rgba32_to_i420_converter(source_width, source_height, destination_width,
                                          destination_height)
            .release());
  });
}

QC_API void RGBA32toI420ConverterAction(QcRgba32ToI420Converter* converter,
                                        const uint8_t* src_bgra32, uint8_t* dst_i420) {
  qc::guarded_void([&] {
    // A null handle makes the call do nothing. Despite the export's name the source goes to the B,
    // G, R, A routine, whereas RGBA32toYUV420P hands its source to the RGBA one.
    if (converter) qc::convert_bgra32_to_i420(*record_of(converter), src_bgra32, dst_i420);
  });
}

QC_API void RGBA32toI420ConverterClose(QcRgba32ToI420Converter* converter) {
  // Takes back the ownership that the open call released, so the handle must not be used
  // afterwards.
  qc::close_rgba32_to_i420_converter(record_of(converter));
}
