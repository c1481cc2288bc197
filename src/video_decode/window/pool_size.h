// The size of the window decoder's surface pool: how many surfaces a codec
// needs and the alignment of their size.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace qc {

int surface_alignment(AVCodecID codec);
int surface_count(AVCodecID codec, int thread_count, int active_thread_type);

}  // namespace qc
