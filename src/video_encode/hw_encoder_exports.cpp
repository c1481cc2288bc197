// Exports of the hardware-frame encoder: each hands its arguments to one
// operation.
#include "frame/export_guard.h"
#include "video_encode/hw_encoder.h"

namespace {

// The handle is the HwEncoder address under an opaque type, so a null handle stays null.
qc::HwEncoder* object_of(QcHwEncoder* encoder) {
  return reinterpret_cast<qc::HwEncoder*>(encoder);
}

}  // namespace

QC_API QcHwEncoder* HwOpenEncoder(int32_t /*unused*/, int32_t width, int32_t height,
                                  int32_t bit_rate, int32_t frames_per_second) {
  // Null is also what open_hw_encoder returns on failure, so callers test for one value.
  return qc::guarded<QcHwEncoder*>(nullptr, [&] {
    return reinterpret_cast<QcHwEncoder*>(
        qc::open_hw_encoder(width, height, bit_rate, frames_per_second));
  });
}

QC_API QcBool HwEncodeYUV420P(QcHwEncoder* encoder, const uint8_t* frame,
                              int32_t /*frame_length*/) {
  // The caller's frame length is not consulted: a 640x480 picture needs 460800 bytes whatever was
  // passed.
  return qc::guarded<QcBool>(
      0, [&] { return qc::to_c_bool(qc::hw_encode_i420(object_of(encoder), frame)); });
}

QC_API QcBool HwGetEncodedFrame(QcHwEncoder* encoder, uint8_t* packet, int32_t* packet_length) {
  // True does not promise a packet; preset packet_length to tell whether one was stored.
  return qc::guarded<QcBool>(0, [&] {
    return qc::to_c_bool(qc::hw_get_encoded_frame(object_of(encoder), packet, packet_length));
  });
}

QC_API void HwEncoderClose(QcHwEncoder* encoder) {
  qc::guarded_void([&] { qc::close_hw_encoder(object_of(encoder)); });
}
