// Builds without a window decoder: opening one fails, so no handle ever
// carries the window-path flag and the other calls are never reached.
#include "video_decode/window_decoder.h"

namespace qc {

CodecObject* open_window_decoder(QcWindowHandle, int, int, int, bool, bool) {
  return nullptr;
}
bool window_decode(CodecObject*, const uint8_t*, int, uint8_t*, int32_t*, int) {
  return false;
}
void release_window_decoder(CodecObject* object) {
  release_codec_object(object);
}
void window_change_render_region(CodecObject*, int, int, int, int) {}
void window_change_window(CodecObject*, QcWindowHandle) {}
int window_refresh(CodecObject*) {
  return 0;
}

}  // namespace qc
