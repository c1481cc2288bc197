// Desktop duplication on Windows: DXGI output duplication (DXGI 1.2) with
// Direct3D 11 devices and staging textures, walked step by step over a
// table of DXGI calls (dxgi_steps.h).
#pragma once

#include "platform/desktop_duplication.h"
#include "platform/windows/dxgi_steps.h"

namespace qc::windows {

// Over the real DXGI.
const platform::DesktopDuplicationBackend& desktop_duplication();

// Over the given steps, which must outlive every object of the table.
platform::DesktopDuplicationBackend desktop_duplication_over(const DxgiSteps& steps);

}  // namespace qc::windows
