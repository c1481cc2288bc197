// Exports of the MJPEG decoder.
#include "frame/export_guard.h"
#include "video_decode/mjpeg_decoder.h"

namespace {

qc::MjpegDecoder* object_of(QcMJpegDecoder* decoder) {
  return reinterpret_cast<qc::MjpegDecoder*>(decoder);
}

}  // namespace

QC_API QcMJpegDecoder* OpenMJpegDecoder(int32_t width, int32_t height, QcBool caller_flag1,
                                        QcBool caller_flag2) {
  // The caller flags are not used.
  (void)caller_flag1;
  (void)caller_flag2;
  // The record goes out under the opaque handle type, and object_of casts it back in the other
  // exports.
  return qc::guarded<QcMJpegDecoder*>(nullptr, [&] {
    return reinterpret_cast<QcMJpegDecoder*>(qc::open_mjpeg_decoder(width, height));
  });
}

QC_API QcBool DecodeMJpegToRGB(QcMJpegDecoder* decoder, const uint8_t* image, int32_t length,
                               uint8_t* colour) {
  return qc::guarded<QcBool>(0, [&] {
    // True does not prove that a picture was written: mjpeg_decode also returns it when FFmpeg has
    // no picture to give yet.
    return qc::to_c_bool(qc::mjpeg_decode(object_of(decoder), image, length, colour, 3, nullptr));
  });
}

QC_API QcBool DecodeMJpegToRGBA32(QcMJpegDecoder* decoder, const uint8_t* image, int32_t length,
                                  QcBool /*unused*/, uint8_t* colour, uint8_t* i420) {
  return qc::guarded<QcBool>(0, [&] {
    return qc::to_c_bool(qc::mjpeg_decode(object_of(decoder), image, length, colour, 4, i420));
  });
}

QC_API void CloseMJpegDecoder(QcMJpegDecoder* decoder) {
  // Releasing deletes the record, so the handle must not be used again, and no decode may still be
  // running on it.
  qc::guarded_void([&] { qc::release_mjpeg_decoder(object_of(decoder)); });
}
