#include "platform/speex_hooks.h"

namespace qc::platform {

// The static archives call qc_speex_log directly, and a system Speex writes
// to standard error itself: nothing to connect.
void connect_speex_hooks(SpeexLogFn /*log*/) noexcept {}

}  // namespace qc::platform
