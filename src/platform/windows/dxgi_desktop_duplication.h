// Desktop duplication on Windows: DXGI output duplication (DXGI 1.2) with
// Direct3D 11 devices and staging textures. Each platform object is the COM
// interface it names (the device also holds its immediate context); each
// release operation releases one reference.
#pragma once

#include "platform/desktop_duplication.h"

namespace qc::windows {

const platform::DesktopDuplicationBackend& desktop_duplication();

}  // namespace qc::windows
