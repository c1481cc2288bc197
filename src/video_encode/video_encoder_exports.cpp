// Exports of the video encoder and the adapter listing: each hands its
// arguments to one operation.
#include "frame/export_guard.h"
#include "video_encode/gpu_vendor.h"
#include "video_encode/video_encoder.h"

namespace {

qc::VideoEncoder* object_of(QcVideoEncoder* encoder) {
  return reinterpret_cast<qc::VideoEncoder*>(encoder);
}

// Values pass through unchecked, but gop_size is not final: open_video_encoder replaces it with 90
// for vendor 4.
QcVideoEncoder* open_encoder(bool full_chroma, int32_t gpu_vendor, int32_t codec, int32_t width,
                             int32_t height, int32_t frames_per_second, int32_t gop_size,
                             int32_t quality) {
  qc::VideoEncoderConfig config;
  config.full_chroma = full_chroma;
  config.vendor = gpu_vendor;
  config.codec = codec;
  config.width = width;
  config.height = height;
  config.frames_per_second = frames_per_second;
  config.gop_size = gop_size;
  config.quality = quality;
  // Ownership of the record passes to the caller, who gives it back through VideoEncoderClose.
  return reinterpret_cast<QcVideoEncoder*>(qc::open_video_encoder(config));
}

}  // namespace

// Vendor codes other than 2, 3 and 4 open the software encoder, and full_chroma counts only there:
// vendor 2 with full_chroma set still encodes 4:2:0.
QC_API QcVideoEncoder* VideoEncoderOpen2(QcBool full_chroma, int32_t gpu_vendor, int32_t codec,
                                         int32_t /*unused*/, int32_t width, int32_t height,
                                         int32_t frames_per_second, int32_t gop_size,
                                         int32_t quality, QcBool /*caller_flag1*/,
                                         QcBool /*caller_flag2*/) {
  return qc::guarded<QcVideoEncoder*>(nullptr, [&] {
    return open_encoder(qc::from_c_bool(full_chroma), gpu_vendor, codec, width, height,
                        frames_per_second, gop_size, quality);
  });
}

QC_API QcVideoEncoder* VideoEncoderOpen(int32_t codec, int32_t /*unused*/, int32_t width,
                                        int32_t height, int32_t frames_per_second, int32_t gop_size,
                                        int32_t quality, QcBool /*caller_flag1*/,
                                        QcBool /*caller_flag2*/) {
  return qc::guarded<QcVideoEncoder*>(nullptr, [&] {
    // Vendor 0 and false fix this older-style signature to software 4:2:0.
    return open_encoder(false, 0, codec, width, height, frames_per_second, gop_size, quality);
  });
}

QC_API QcBool VideoEncodeRGB24(QcVideoEncoder* encoder, const uint8_t* frame,
                               int32_t /*frame_length*/, QcBool key_frame, uint8_t* packet,
                               int32_t* packet_length) {
  // No buffer capacity is passed, so packet must have room for encoder_packet_bound bytes:
  // 1920x1080 needs 2073600 * 4 + 65536 = 8359936, or 16654336 with 4:4:4 input.
  return qc::guarded<QcBool>(0, [&] {
    return qc::to_c_bool(qc::encode_packed_frame(
        object_of(encoder), frame, 3, qc::from_c_bool(key_frame), packet, packet_length));
  });
}

QC_API QcBool VideoEncodeRGBA32(QcVideoEncoder* encoder, const uint8_t* frame,
                                int32_t /*frame_length*/, QcBool key_frame, uint8_t* packet,
                                int32_t* packet_length) {
  // Alternating with VideoEncodeRGB24 on one encoder works, but each change of layout remakes the
  // scaler.
  return qc::guarded<QcBool>(0, [&] {
    return qc::to_c_bool(qc::encode_packed_frame(
        object_of(encoder), frame, 4, qc::from_c_bool(key_frame), packet, packet_length));
  });
}

// On a hardware encoder key_frame reopens the codec context before sending; if that fails, calls
// return false until a later key-frame request succeeds.
QC_API QcBool VideoEncodeYUV420P(QcVideoEncoder* encoder, const uint8_t* frame,
                                 int32_t /*frame_length*/, QcBool key_frame, uint8_t* packet,
                                 int32_t* packet_length) {
  return qc::guarded<QcBool>(0, [&] {
    return qc::to_c_bool(qc::encode_i420_frame(object_of(encoder), frame,
                                               qc::from_c_bool(key_frame), packet, packet_length));
  });
}

QC_API void VideoEncoderClose(QcVideoEncoder* encoder) {
  // The record is deleted here, so no other call may be using the handle, and it must not be
  // closed twice.
  qc::guarded_void([&] { qc::release_video_encoder(object_of(encoder)); });
}

QC_API int32_t GetCpuList(int32_t* vendor_codes) {
  // The fallback is -1, which stays distinct from a result of zero.
  return qc::guarded<int32_t>(-1, [&] { return qc::list_gpu_vendors(vendor_codes); });
}
