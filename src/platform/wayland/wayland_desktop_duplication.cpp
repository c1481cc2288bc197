#include "platform/wayland/wayland_desktop_duplication.h"

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/wayland/pipewire_capture.h"
#include "platform/wayland/screencast_portal.h"

namespace qc::wayland {

namespace {

using platform::DesktopRect;
using platform::DuplicationStatus;
using platform::MappedImage;
using platform::TextureSize;

// Members go in reverse: the streams before the portal session they show.
struct Session {
  std::unique_ptr<PortalSession> portal;
  std::unique_ptr<PipewireCapture> capture;
};
using SessionRef = std::shared_ptr<Session>;

struct Factory {
  SessionRef session;
};

struct Adapter {
  SessionRef session;
};

struct Output {
  SessionRef session;
  int32_t index = 0;
};

struct Device {
  SessionRef session;
};

// The duplication also stands for the acquired frame: its desktop resource
// and desktop texture are the duplication itself, with nothing to release.
struct Duplication {
  SessionRef session;
  int32_t index = 0;
  bool first = true;
  bool layout_only = false;  // the frame acquired has no picture
};

// The staging surface is the staging texture itself.
struct Staging {
  SessionRef session;
  TextureSize size;
  int32_t index = 0;
  int32_t row_pitch = 0;
  bool layout_only = false;
  bool locked = false;
  // Zeros for the layout-only frame, made when first needed.
  std::unique_ptr<uint8_t, decltype(&std::free)> blank{nullptr, &std::free};
};

template <typename To, typename From>
To* as(From* object) {
  return reinterpret_cast<To*>(object);
}

template <typename Handle, typename Object>
DuplicationStatus hand_out(std::unique_ptr<Object> object, Handle** out) {
  *out = reinterpret_cast<Handle*>(object.release());
  return DuplicationStatus::ok;
}

// The operations never throw: running out of memory is a failure like any.
template <typename Operation>
DuplicationStatus without_throwing(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return DuplicationStatus::failed;
  }
}

bool alive(Session& session) {
  return portal_session_alive(*session.portal);
}

// ---- Listing ---------------------------------------------------------------

DuplicationStatus create_factory(void*, platform::DuplicationFactory** out) {
  return without_throwing([&] {
    auto session = std::make_shared<Session>();
    session->portal = open_screencast_session();
    if (!session->portal) return DuplicationStatus::failed;
    std::vector<uint32_t> nodes;
    for (const PortalStream& stream : session->portal->streams) nodes.push_back(stream.node_id);
    session->capture = connect_pipewire(std::exchange(session->portal->pipewire_fd, -1), nodes);
    if (!session->capture || !wait_until_negotiated(*session->capture, kNegotiationTimeoutMs)) {
      return DuplicationStatus::failed;
    }
    return hand_out(std::make_unique<Factory>(Factory{std::move(session)}), out);
  });
}

void release_factory(platform::DuplicationFactory* factory) {
  delete as<Factory>(factory);
}

DuplicationStatus enum_adapter(platform::DuplicationFactory* handle, int32_t index,
                               platform::DuplicationAdapter** out) {
  return without_throwing([&] {
    if (index != 0) return DuplicationStatus::not_found;
    return hand_out(std::make_unique<Adapter>(Adapter{as<Factory>(handle)->session}), out);
  });
}

DuplicationStatus read_adapter_description(platform::DuplicationAdapter* handle) {
  return alive(*as<Adapter>(handle)->session) ? DuplicationStatus::ok : DuplicationStatus::failed;
}

void release_adapter(platform::DuplicationAdapter* adapter) {
  delete as<Adapter>(adapter);
}

DuplicationStatus enum_output(platform::DuplicationAdapter* handle, int32_t index,
                              platform::DuplicationOutput** out) {
  return without_throwing([&] {
    const SessionRef& session = as<Adapter>(handle)->session;
    if (index < 0 || static_cast<size_t>(index) >= session->capture->streams.size()) {
      return DuplicationStatus::not_found;
    }
    return hand_out(std::make_unique<Output>(Output{session, index}), out);
  });
}

DuplicationStatus read_output_desktop_rect(platform::DuplicationOutput* handle, DesktopRect* rect) {
  const Output& output = *as<Output>(handle);
  const PortalStream& place = output.session->portal->streams[static_cast<size_t>(output.index)];
  const StreamGeometry geometry = stream_geometry(*output.session->capture, output.index);
  *rect = {place.x, place.y, place.x + geometry.width, place.y + geometry.height};
  return DuplicationStatus::ok;
}

void release_output(platform::DuplicationOutput* output) {
  delete as<Output>(output);
}

// ---- Device and duplication ---------------------------------------------------

DuplicationStatus create_device(platform::DuplicationAdapter* handle,
                                platform::DuplicationDevice** out) {
  return without_throwing([&] {
    return hand_out(std::make_unique<Device>(Device{as<Adapter>(handle)->session}), out);
  });
}

DuplicationStatus query_device_adapter(platform::DuplicationDevice* handle) {
  return alive(*as<Device>(handle)->session) ? DuplicationStatus::ok : DuplicationStatus::failed;
}

void release_device(platform::DuplicationDevice* device) {
  delete as<Device>(device);
}

DuplicationStatus duplicate_output(platform::DuplicationOutput* output_handle,
                                   platform::DuplicationDevice*,
                                   platform::OutputDuplication** out) {
  return without_throwing([&] {
    const Output& output = *as<Output>(output_handle);
    // The compositor sends the first buffer of a screen it has not sent this
    // client yet at once; of a still screen it has, only after a change.
    if (wait_for_frame(*output.session->capture, output.index, kFirstFrameWaitMs, false) ==
        FrameWait::lost) {
      return DuplicationStatus::failed;
    }
    auto duplication = std::make_unique<Duplication>();
    duplication->session = output.session;
    duplication->index = output.index;
    return hand_out(std::move(duplication), out);
  });
}

void release_duplication(platform::OutputDuplication* handle) {
  delete as<Duplication>(handle);
}

// ---- Frames ---------------------------------------------------------------------

DuplicationStatus acquire_next_frame(platform::OutputDuplication* handle, int32_t timeout_ms,
                                     platform::DesktopResource** resource) {
  Duplication& duplication = *as<Duplication>(handle);
  Session& session = *duplication.session;
  if (!alive(session)) return DuplicationStatus::access_lost;
  const FrameWait waited = wait_for_frame(*session.capture, duplication.index, timeout_ms, true);
  if (waited == FrameWait::lost) return DuplicationStatus::access_lost;
  if (waited == FrameWait::none && !duplication.first) return DuplicationStatus::wait_timeout;
  duplication.layout_only = waited == FrameWait::none;
  duplication.first = false;
  *resource = as<platform::DesktopResource>(&duplication);
  return DuplicationStatus::ok;
}

void release_frame(platform::OutputDuplication*) {}

void release_desktop_resource(platform::DesktopResource*) {}

DuplicationStatus query_desktop_texture(platform::DesktopResource* resource,
                                        platform::DesktopTexture** texture, TextureSize* size) {
  const Duplication& duplication = *as<Duplication>(resource);
  const StreamGeometry geometry = stream_geometry(*duplication.session->capture, duplication.index);
  *texture = as<platform::DesktopTexture>(resource);
  *size = {geometry.width, geometry.height};
  return DuplicationStatus::ok;
}

void release_desktop_texture(platform::DesktopTexture*) {}

// ---- Staging ---------------------------------------------------------------------

DuplicationStatus create_staging_texture(platform::DuplicationDevice* device_handle,
                                         TextureSize size, platform::StagingTexture** out) {
  return without_throwing([&] {
    if (size.width <= 0 || size.height <= 0) return DuplicationStatus::failed;
    auto staging = std::make_unique<Staging>();
    staging->session = as<Device>(device_handle)->session;
    staging->size = size;
    return hand_out(std::move(staging), out);
  });
}

void release_staging_texture(platform::StagingTexture* handle) {
  std::unique_ptr<Staging> staging(as<Staging>(handle));
  if (staging->locked) unlock_frame(*staging->session->capture);
}

// Nothing is copied: mapping reads the taken buffer in place.
void copy_to_staging(platform::DuplicationDevice*, platform::DesktopTexture* source,
                     platform::StagingTexture* handle) {
  const Duplication& duplication = *as<Duplication>(source);
  Staging& staging = *as<Staging>(handle);
  staging.index = duplication.index;
  staging.layout_only = duplication.layout_only;
  staging.row_pitch = stream_geometry(*duplication.session->capture, duplication.index).stride;
}

DuplicationStatus query_staging_surface(platform::StagingTexture* staging,
                                        platform::StagingSurface** surface) {
  *surface = as<platform::StagingSurface>(staging);
  return DuplicationStatus::ok;
}

void release_staging_surface(platform::StagingSurface*) {}

DuplicationStatus map_staging_surface(platform::StagingSurface* handle, MappedImage* image) {
  Staging& staging = *as<Staging>(handle);
  if (staging.row_pitch < staging.size.width * 4) return DuplicationStatus::failed;
  if (staging.layout_only) {
    if (!staging.blank) {
      staging.blank.reset(static_cast<uint8_t*>(std::calloc(
          static_cast<size_t>(staging.row_pitch), static_cast<size_t>(staging.size.height))));
    }
    if (!staging.blank) return DuplicationStatus::failed;
    *image = {staging.blank.get(), staging.row_pitch};
    return DuplicationStatus::ok;
  }
  const uint8_t* bits = lock_taken_frame(*staging.session->capture, staging.index);
  if (!bits) return DuplicationStatus::failed;
  staging.locked = true;
  *image = {bits, staging.row_pitch};
  return DuplicationStatus::ok;
}

void unmap_staging_surface(platform::StagingSurface* handle) {
  Staging& staging = *as<Staging>(handle);
  if (!staging.locked) return;
  staging.locked = false;
  unlock_frame(*staging.session->capture);
}

}  // namespace

const platform::DesktopDuplicationBackend& desktop_duplication() {
  static const platform::DesktopDuplicationBackend backend = {
      nullptr,
      create_factory,
      release_factory,
      enum_adapter,
      read_adapter_description,
      release_adapter,
      enum_output,
      read_output_desktop_rect,
      release_output,
      create_device,
      query_device_adapter,
      release_device,
      duplicate_output,
      release_duplication,
      acquire_next_frame,
      release_frame,
      release_desktop_resource,
      query_desktop_texture,
      release_desktop_texture,
      create_staging_texture,
      release_staging_texture,
      copy_to_staging,
      query_staging_surface,
      release_staging_surface,
      map_staging_surface,
      unmap_staging_surface,
  };
  return backend;
}

}  // namespace qc::wayland
