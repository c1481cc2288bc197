// Where the Speex libraries' own warnings and notes go. Linked into the
// library (the static archives of the Linux builds) they call qc_speex_log
// themselves; the Speex DLLs of Windows cannot call into the library that
// loads them and export a hook instead (scripts/deps/speex/os_support_custom.h).
#pragma once

namespace qc::platform {

using SpeexLogFn = void (*)(int level, const char* line);

// Points the hook of each Speex DLL the library runs with at `log`, once per
// process (later calls do nothing); DLLs without a hook, and the static
// archives, are left alone.
void connect_speex_hooks(SpeexLogFn log) noexcept;

}  // namespace qc::platform
