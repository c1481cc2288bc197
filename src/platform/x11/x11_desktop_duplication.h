// Desktop duplication on the X display named by DISPLAY, through XCB:
//  - one adapter per X screen, its outputs the screen's RandR monitors (the
//    whole screen where RandR lists none), each output's desktop rectangle the
//    monitor's geometry;
//  - a frame is new when the Damage extension has reported a change of the
//    root window since the last frame; the first frame is always new;
//  - the staging texture is an MIT-SHM image of the monitor's rectangle
//    (a plain GetImage reply where shared memory cannot be attached), its row
//    pitch the image's bytes per line;
//  - a change of the screen's size or of a CRTC's mode (RandR notify) loses
//    access for good.
// Each capturer has a connection of its own, kept by every object made from
// it and closed with the last of them.
#pragma once

#include "platform/desktop_duplication.h"

namespace qc::x11 {

const platform::DesktopDuplicationBackend& desktop_duplication();

}  // namespace qc::x11
