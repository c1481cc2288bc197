// Draws the pictures of a window decoder into its window: each picture is
// stretched onto the host device's back buffer and presented into the render
// region of the window.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "video_decode/window/accelerator_host.h"

namespace qc {

// Presents `picture` and keeps a reference to it; a null picture presents
// the one kept from the last presentation again (the refresh). With
// `unfinished`, a device that can returns before the display has drawn it,
// and finish_presentation waits for that.
void present_picture(AcceleratorHost& host, const AVFrame* picture, bool unfinished = false);

// Returns once the window holds the last picture presented.
void finish_presentation(AcceleratorHost& host);

// (x, y, x + width, y + height), taken by the next presentation.
void set_render_region(AcceleratorHost& host, int x, int y, int width, int height);
VideoRect render_region(AcceleratorHost& host);

}  // namespace qc
