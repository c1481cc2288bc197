// Exports of the video decoder. A handle whose window-path flag is set
// belongs to the window decoder; the others to the plain decoder.
#include "frame/export_guard.h"
#include "video_decode/video_decoder.h"
#include "video_decode/window_decoder.h"

namespace {

qc::CodecObject* object_of(QcVideoDecoder* decoder) {
  return reinterpret_cast<qc::CodecObject*>(decoder);
}
QcVideoDecoder* handle_of(qc::CodecObject* object) {
  return reinterpret_cast<QcVideoDecoder*>(object);
}

// Common body of both decode exports: the window_path flag picks the decoder, and bytes_per_pixel
// (3 or 4) is passed through to it.
QcBool decode(QcVideoDecoder* decoder, const uint8_t* packet, int32_t packet_length,
              uint8_t* picture, int32_t* picture_length, int bytes_per_pixel) {
  return qc::guarded<QcBool>(0, [&] {
    qc::CodecObject* object = object_of(decoder);
    // The null check has to come before window_path is read from the record.
    if (!object) return qc::to_c_bool(false);
    if (object->window_path) {
      return qc::to_c_bool(qc::window_decode(object, packet, packet_length, picture, picture_length,
                                             bytes_per_pixel));
    }
    return qc::to_c_bool(
        qc::video_decode(object, packet, packet_length, picture, picture_length, bytes_per_pixel));
  });
}

}  // namespace

QC_API QcVideoDecoder* VideoDecoderOpen2(QcWindowHandle window, int32_t vendor, int32_t codec,
                                         int32_t thread_count, int32_t width, int32_t height,
                                         QcBool caller_flag1, QcBool caller_flag2) {
  return qc::guarded<QcVideoDecoder*>(nullptr, [&] {
    const bool flag1 = qc::from_c_bool(caller_flag1);
    const bool flag2 = qc::from_c_bool(caller_flag2);
    // A non-null window alone selects the window decoder; vendor and thread_count are then
    // ignored.
    if (window) {
      return handle_of(qc::open_window_decoder(window, codec, width, height, flag1, flag2));
    }
    return handle_of(
        qc::open_video_decoder(vendor, codec, thread_count, width, height, flag1, flag2));
  });
}

QC_API QcVideoDecoder* VideoDecoderOpen(int32_t codec, int32_t thread_count, int32_t width,
                                        int32_t height, QcBool caller_flag1, QcBool caller_flag2) {
  // The null window selects the plain path, and find_video_decoder answers vendor 0 with FFmpeg's
  // default decoder for the codec.
  return VideoDecoderOpen2(nullptr, 0, codec, thread_count, width, height, caller_flag1,
                           caller_flag2);
}

QC_API QcBool VideoDecode(QcVideoDecoder* decoder, const uint8_t* packet, int32_t packet_length,
                          uint8_t* picture, int32_t* picture_length) {
  // With 3 bytes per pixel, video_decode reports width * height * 3 for a delivered picture, so
  // 1920x1080 gives 6220800. A true result with length 0 means the packet was taken but gave no
  // picture.
  return decode(decoder, packet, packet_length, picture, picture_length, 3);
}

QC_API QcBool VideoDecodeToRGBA32(QcVideoDecoder* decoder, const uint8_t* packet,
                                  int32_t packet_length, uint8_t* picture,
                                  int32_t* picture_length) {
  // With 4 bytes per pixel the order is B, G, R, A, and a 1920x1080 picture needs 8294400 bytes in
  // the caller's buffer.
  return decode(decoder, packet, packet_length, picture, picture_length, 4);
}

QC_API void VideoDecoderClose(QcVideoDecoder* decoder) {
  qc::guarded_void([&] {
    qc::CodecObject* object = object_of(decoder);
    if (!object) return;
    // The flag must be read before either release, and each kind of record goes to its own release
    // function. The handle is invalid afterwards.
    if (object->window_path) {
      qc::release_window_decoder(object);
    } else {
      qc::release_codec_object(object);
    }
  });
}

QC_API void VideoDecoderChangeRenderRegion(QcVideoDecoder* decoder, int32_t x, int32_t y,
                                           int32_t width, int32_t height) {
  qc::guarded_void([&] {
    qc::CodecObject* object = object_of(decoder);
    // A null handle or one of the plain decoder is ignored silently, since the render region
    // belongs to the window path.
    if (object && object->window_path) {
      qc::window_change_render_region(object, x, y, width, height);
    }
  });
}

QC_API void VideoDecoderChangeDxva2HWND(QcVideoDecoder* decoder, QcWindowHandle window) {
  qc::guarded_void([&] {
    qc::CodecObject* object = object_of(decoder);
    if (object && object->window_path) qc::window_change_window(object, window);
  });
}

QC_API int32_t VideoDecoderRefresh(QcVideoDecoder* decoder) {
  qc::guarded_void([&] {
    qc::CodecObject* object = object_of(decoder);
    if (object && object->window_path) qc::window_refresh(object);
  });
  // The result is 0 even for a null or plain handle, so callers cannot tell from it whether
  // anything was refreshed.
  return 0;
}
