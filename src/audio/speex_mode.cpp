#include "audio/speex_mode.h"

namespace qc {

const SpeexMode* speex_mode_for(int sample_rate, int frame_size) noexcept {
  if (sample_rate <= 0 || frame_size <= 0) return nullptr;
  const SpeexMode* mode = sample_rate / frame_size == 100 ? &speex_nb_mode : &speex_wb_mode;
  // The codec reads and writes exactly its own frame size of samples.
  int mode_frame_size = 0;
  if (speex_mode_query(mode, SPEEX_MODE_FRAME_SIZE, &mode_frame_size) != 0) return nullptr;
  return mode_frame_size == frame_size ? mode : nullptr;
}

}  // namespace qc
