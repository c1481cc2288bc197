// Exports of the video decoder. A handle opened with a window belongs to the
// window decoder; the others to the plain decoder.
#include <new>
#include <type_traits>

#include "frame/export_guard.h"
#include "video_decode/handle/video_decoder_handle.h"

namespace {

using Kind = qc::VideoDecoderHandle::Kind;

// The public type is only an opaque face of VideoDecoderHandle: this undoes the cast at the end of
// wrap(). Null stays null, so callers test the result.
qc::VideoDecoderHandle* handle_of(QcVideoDecoder* decoder) {
  return reinterpret_cast<qc::VideoDecoderHandle*>(decoder);
}

// The window decoder behind a handle, or null for a plain one.
qc::WindowDecoder* window_of(QcVideoDecoder* decoder) {
  // Null and plain handles give the same answer, which makes the window-only exports do nothing
  // for either.
  qc::VideoDecoderHandle* handle = handle_of(decoder);
  return handle && handle->kind == Kind::kWindow ? handle->window : nullptr;
}

// The handle for an opened decoder; a handle that cannot be made releases
// the decoder and gives null.
template <typename Decoder>
QcVideoDecoder* wrap(Decoder* decoder, void (*release)(Decoder*)) {
  // A failed open arrives here as null and gets no handle.
  if (!decoder) return nullptr;
  // With a throwing new, a failed allocation would leave before release() runs and leak the
  // decoder just opened.
  auto* handle = new (std::nothrow) qc::VideoDecoderHandle;
  if (!handle) {
    release(decoder);
    return nullptr;
  }
  // The choice is made at compile time because each branch assigns to a pointer of its own type
  // and would not compile for the other decoder. Kind and pointer are set together, since later
  // calls pick the pointer by kind alone.
  if constexpr (std::is_same_v<Decoder, qc::WindowDecoder>) {
    handle->kind = Kind::kWindow;
    handle->window = decoder;
  } else {
    handle->kind = Kind::kPlain;
    handle->plain = decoder;
  }
  return reinterpret_cast<QcVideoDecoder*>(handle);
}

// Shared body of both decode exports, which differ only in bytes_per_pixel: 3 or 4.
QcBool decode(QcVideoDecoder* decoder, const uint8_t* packet, int32_t packet_length,
              uint8_t* picture, int32_t* picture_length, int bytes_per_pixel) {
  return qc::guarded<QcBool>(0, [&] {
    qc::VideoDecoderHandle* handle = handle_of(decoder);
    if (!handle) return qc::to_c_bool(false);
    if (handle->kind == Kind::kWindow) {
      return qc::to_c_bool(qc::window_decode(handle->window, packet, packet_length, picture,
                                             picture_length, bytes_per_pixel));
    }
    return qc::to_c_bool(qc::video_decode(handle->plain, packet, packet_length, picture,
                                          picture_length, bytes_per_pixel));
  });
}

}  // namespace

QC_API QcVideoDecoder* VideoDecoderOpen2(QcWindowHandle window, int32_t vendor, int32_t codec,
                                         int32_t thread_count, int32_t width, int32_t height,
                                         QcBool caller_flag1, QcBool caller_flag2) {
  return qc::guarded<QcVideoDecoder*>(nullptr, [&] {
    // The caller flags are not used.
    (void)caller_flag1;
    (void)caller_flag2;
    // The window alone decides the kind, which then stays fixed for the handle's life. A window
    // decoder takes neither vendor nor thread_count, so both are ignored here.
    if (window) {
      return wrap(qc::open_window_decoder(window, codec, width, height),
                  qc::release_window_decoder);
    }
    return wrap(qc::open_video_decoder(vendor, codec, thread_count, width, height),
                qc::release_video_decoder);
  });
}

QC_API QcVideoDecoder* VideoDecoderOpen(int32_t codec, int32_t thread_count, int32_t width,
                                        int32_t height, QcBool caller_flag1, QcBool caller_flag2) {
  // The null window makes this a plain decoder in every case, with vendor 0.
  return VideoDecoderOpen2(nullptr, 0, codec, thread_count, width, height, caller_flag1,
                           caller_flag2);
}

QC_API QcBool VideoDecode(QcVideoDecoder* decoder, const uint8_t* packet, int32_t packet_length,
                          uint8_t* picture, int32_t* picture_length) {
  return decode(decoder, packet, packet_length, picture, picture_length, 3);
}

QC_API QcBool VideoDecodeToRGBA32(QcVideoDecoder* decoder, const uint8_t* packet,
                                  int32_t packet_length, uint8_t* picture,
                                  int32_t* picture_length) {
  // At 4 bytes per pixel a 1920 x 1080 picture packs into 1920 * 4 * 1080 = 8294400 bytes, against
  // 6220800 at the 3 of VideoDecode.
  return decode(decoder, packet, packet_length, picture, picture_length, 4);
}

QC_API void VideoDecoderClose(QcVideoDecoder* decoder) {
  qc::guarded_void([&] {
    qc::VideoDecoderHandle* handle = handle_of(decoder);
    if (!handle) return;
    // The handle holds raw pointers and has no destructor of its own, so the decoder must be
    // released by its kind before the handle is deleted. The caller's pointer is dead afterwards.
    if (handle->kind == Kind::kWindow) {
      qc::release_window_decoder(handle->window);
    } else {
      qc::release_video_decoder(handle->plain);
    }
    delete handle;
  });
}

QC_API void VideoDecoderChangeRenderRegion(QcVideoDecoder* decoder, int32_t x, int32_t y,
                                           int32_t width, int32_t height) {
  qc::guarded_void([&] {
    if (qc::WindowDecoder* window = window_of(decoder)) {
      qc::window_change_render_region(window, x, y, width, height);
    }
  });
}

QC_API void VideoDecoderChangeDxva2HWND(QcVideoDecoder* decoder, QcWindowHandle window) {
  qc::guarded_void([&] {
    // Only a handle opened with a window can move to another one; a plain decoder does not become
    // a window decoder this way.
    if (qc::WindowDecoder* target = window_of(decoder)) qc::window_change_window(target, window);
  });
}

QC_API int32_t VideoDecoderRefresh(QcVideoDecoder* decoder) {
  qc::guarded_void([&] {
    if (qc::WindowDecoder* window = window_of(decoder)) qc::window_refresh(window);
  });
  // The result is 0 even for a null or plain handle, and what window_refresh() returns is dropped,
  // so callers learn nothing from it.
  return 0;
}
