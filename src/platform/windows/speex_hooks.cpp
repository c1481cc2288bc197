#include "platform/speex_hooks.h"

#include <windows.h>

#include <initializer_list>

namespace qc::platform {

void connect_speex_hooks(SpeexLogFn log) noexcept {
  static const bool connected = [log] {
    // The DLLs the library is linked with (scripts/codec-deps.sh win-x64),
    // loaded with it.
    for (const wchar_t* name : {L"libspeex-1.dll", L"libspeexdsp-1.dll"}) {
      HMODULE module = GetModuleHandleW(name);
      FARPROC hook = module ? GetProcAddress(module, "qc_speex_log_hook") : nullptr;
      if (hook) *reinterpret_cast<SpeexLogFn*>(hook) = log;
    }
    return true;
  }();
  (void)connected;
}

}  // namespace qc::platform
