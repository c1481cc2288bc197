/*
 * Tears a codec record down member by member, the working frame and packet before the codec
 * context, and frees the record last; null is ignored.
 */
#include "video_encode/codec_object.h"

namespace qc {

void release_codec_object(CodecObject* object) noexcept {
  if (!object) return;
  object->closed = true;
  object->working_frame.reset();
  object->packet.reset();
  object->codec_context.reset();
  object->second_frame.reset();
  object->scaler.reset();
  if (object->planes_made) {
    for (auto& plane : object->planes) plane.reset();
    object->planes_made = false;
  }
  object->hw_frames_context.reset();
  object->dxva2_host.reset();
  delete object;
}

}  // namespace qc
