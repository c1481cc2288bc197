// Desktop duplication on the X display named by DISPLAY, through XCB:
//  - the outputs are each X screen's RandR monitors (the whole screen where
//    RandR lists none), screen by screen, each output's desktop rectangle the
//    monitor's geometry;
//  - a picture is new when the Damage extension has reported a change of the
//    root window since the last one; the first is always new;
//  - a picture is an MIT-SHM image of the monitor's rectangle (a plain
//    GetImage reply where shared memory cannot be attached), its row pitch
//    the image's bytes per line, kept until the next one is taken;
//  - a change of the screen's size or of a CRTC's mode (RandR notify) loses
//    access for good.
// Each listing has a connection of its own, kept by the duplicator opened
// from it and closed with the last of the two.
#pragma once

#include "platform/desktop_duplication.h"

namespace qc::x11 {

const platform::DesktopDuplicationBackend& desktop_duplication();

}  // namespace qc::x11
