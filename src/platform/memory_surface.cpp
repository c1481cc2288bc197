/*
 * Drops a reference to a memory surface and, with the last, frees its pixels before the record
 * itself.
 */
#include "platform/memory_surface.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace qc::platform {

void release_memory_surface(MemorySurface* s) {
  if (!s || s->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (s->free_memory) {
    s->free_memory(s->memory);
  } else {
    av_free(s->memory);
  }
  delete s;
}

}  // namespace qc::platform
