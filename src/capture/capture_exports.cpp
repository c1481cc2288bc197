// Exports of the screen capture, on the platform's desktop duplications.
#include "capture/screen_capture.h"
#include "frame/export_guard.h"
#include "platform/platform.h"

namespace {

// Null stays null, which capture_screen and close_screen_cap both accept.
qc::capture::ScreenCapture* object(QcDxgiScreenCap* handle) {
  return reinterpret_cast<qc::capture::ScreenCapture*>(handle);
}

}  // namespace

// The second argument has no effect.
QC_API QcDxgiScreenCap* DxgiScreenCapOpen(int32_t output_index, int32_t /*kept*/,
                                          int32_t* geometry) {
  // geometry may be null; otherwise it needs room for four values.
  return qc::guarded<QcDxgiScreenCap*>(nullptr, [&] {
    return reinterpret_cast<QcDxgiScreenCap*>(
        qc::capture::open_screen_cap(qc::platform::desktop_duplications(), output_index, geometry));
  });
}

QC_API QcBool DxgiScreenCapCapture(QcDxgiScreenCap* cap, uint8_t* destination, int32_t byte_count) {
  // False does not always mean the capturer is lost: a still desktop gives it too, when no new
  // image comes in time.
  return qc::guarded<QcBool>(0, [&] {
    return qc::to_c_bool(qc::capture::capture_screen(object(cap), destination, byte_count));
  });
}

QC_API void DxgiScreenCapClose(QcDxgiScreenCap* cap) {
  // The capturer is deleted here, so the handle must not be used again.
  qc::guarded_void([&] { qc::capture::close_screen_cap(object(cap)); });
}
