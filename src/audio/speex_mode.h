// The Speex mode rule shared by encoder and decoder.
#pragma once

#include <speex/speex.h>

namespace qc {

// Narrowband when sample_rate / frame_size (integer division) is 100, else
// wideband. Null when the frame size is not the chosen mode's (160
// narrowband, 320 wideband) or either argument is not positive.
const SpeexMode* speex_mode_for(int sample_rate, int frame_size) noexcept;

}  // namespace qc
