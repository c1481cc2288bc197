// Desktop duplication through the desktop portal's ScreenCast interface and
// PipeWire, for Wayland sessions, where X11 sees only XWayland's clients:
//  - the factory runs the portal's handshake (see screencast_portal.h) and
//    connects to every stream the portal hands out, waiting a bounded time
//    for each stream's format and buffers; none in time fails it;
//  - one adapter, its outputs the portal's streams in the portal's order,
//    each output's desktop rectangle the negotiated size at the position the
//    portal gives;
//  - a frame is new when PipeWire has delivered a buffer since the last one
//    taken; the compositor sends one only when the screen changed. Making the
//    duplication waits a bounded time for a first buffer, never for a change:
//    without one, the first frame acquired is the negotiated layout without a
//    picture (it sets up the staging and tells the stride), and later
//    acquires time out until the compositor sends something;
//  - the staging texture is the taken buffer itself, its row pitch the
//    stream's stride, read while the PipeWire loop is locked;
//  - a change of size, pixel format or stride, the stream's end, a PipeWire
//    failure and the end of the portal session lose access for good.
// Each capturer has a portal session of its own, kept by every object made
// from it and closed with the last of them.
#pragma once

#include "platform/desktop_duplication.h"

namespace qc::wayland {

// How long making a duplication waits for the compositor's first buffer.
constexpr int kFirstFrameWaitMs = 250;
// How long the factory waits for every stream's format and buffers.
constexpr int kNegotiationTimeoutMs = 5'000;

const platform::DesktopDuplicationBackend& desktop_duplication();

}  // namespace qc::wayland
