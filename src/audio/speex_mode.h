// The Speex mode rule shared by encoder and decoder.
#pragma once

#include <speex/speex.h>

namespace qc {

// Narrowband when sample_rate / frame_size (integer division) is 100, else
// wideband; when that mode's frame size (160 narrowband, 320 wideband) is not
// frame_size but the other mode's is, the other mode. Null when neither mode
// codes frames of that size or either argument is not positive.
const SpeexMode* speex_mode_for(int sample_rate, int frame_size) noexcept;

}  // namespace qc
