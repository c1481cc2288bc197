// The window decoder's notes on the adapter and the surface formats on offer:
// to the client's log handler when one is set (so that nothing reaches the
// host's console), else one line on standard output.
#pragma once

namespace qc::platform {

__attribute__((format(printf, 1, 2))) void console_note(const char* format, ...);

}  // namespace qc::platform
