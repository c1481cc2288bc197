// Desktop duplication through the desktop portal's ScreenCast interface and
// PipeWire, for Wayland sessions, where X11 sees only XWayland's clients:
//  - listing runs the portal's handshake (see screencast_portal.h) and
//    connects to every stream the portal hands out, waiting a bounded time
//    for each stream's format and buffers; none in time fails it;
//  - the outputs are the portal's streams in the portal's order, each
//    output's desktop rectangle the negotiated size at the position the
//    portal gives, its row pitch the stream's stride;
//  - a picture is new when PipeWire has delivered a buffer since the last one
//    taken; the compositor sends one only when the screen changed. Opening
//    waits a bounded time for a first buffer, never for a change: a
//    duplicator given none has no picture until the compositor sends one;
//  - a picture is the taken buffer itself, read while the PipeWire loop is
//    locked;
//  - a change of size, pixel format or stride, the stream's end, a PipeWire
//    failure and the end of the portal session lose access for good.
// Each listing has a portal session of its own, kept by the duplicator
// opened from it and closed with the last of the two.
#pragma once

#include "platform/desktop_duplication.h"

namespace qc::wayland {

// How long opening an output waits for the compositor's first buffer.
constexpr int kFirstFrameWaitMs = 250;
// How long listing waits for every stream's format and buffers.
constexpr int kNegotiationTimeoutMs = 5'000;

const platform::DesktopDuplicationBackend& desktop_duplication();

}  // namespace qc::wayland
