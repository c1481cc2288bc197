#include "audio/speex_mode.h"

namespace qc {
namespace {

bool frame_size_is(const SpeexMode* mode, int frame_size) noexcept {
  int mode_frame_size = 0;
  return speex_mode_query(mode, SPEEX_MODE_FRAME_SIZE, &mode_frame_size) == 0 &&
         mode_frame_size == frame_size;
}

}  // namespace

const SpeexMode* speex_mode_for(int sample_rate, int frame_size) noexcept {
  if (sample_rate <= 0 || frame_size <= 0) return nullptr;
  const bool narrow = sample_rate / frame_size == 100;
  const SpeexMode* chosen = narrow ? &speex_nb_mode : &speex_wb_mode;
  const SpeexMode* other = narrow ? &speex_wb_mode : &speex_nb_mode;
  // The codec reads and writes exactly its own frame size of samples, so a
  // frame only the other mode codes (8000 Hz with 160 samples: telephony
  // narrowband) selects that mode.
  if (frame_size_is(chosen, frame_size)) return chosen;
  if (frame_size_is(other, frame_size)) return other;
  return nullptr;
}

}  // namespace qc
