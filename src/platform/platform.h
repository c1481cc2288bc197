// The entry points of the platform the library is built for. Each platform
// defines them in its own folder (src/platform/linux/ on Linux, over the
// backends in src/platform/x11/ and src/platform/wayland/;
// src/platform/windows/ on Windows), and the
// build compiles that folder alone (cmake/Platforms.cmake): no other file
// asks which platform it is on.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/desktop_duplication.h"
#include "platform/video_device.h"

namespace qc::platform {

// The graphics services the window decoder decodes and presents with: the
// platform's decoder service paired with its presenter.
const VideoDeviceApi& video_device();

// The desktop duplications screen capture may open, in the order they are
// tried: the first that opens the output asked for serves it, and one that
// lists outputs but not that one ends the search. A platform with more than
// one desktop (a Wayland session beside X11) chooses here, at each opening.
std::span<const DesktopDuplicationBackend* const> desktop_duplications();

// The description of each display adapter, in the platform's order (each
// begins with the vendor's name); nothing when no listing can be made.
std::optional<std::vector<std::string>> display_adapter_descriptions();

}  // namespace qc::platform
