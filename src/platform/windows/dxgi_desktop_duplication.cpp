#include "platform/windows/dxgi_desktop_duplication.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "platform/opaque_handles.h"

namespace qc::windows {

namespace {

using platform::DesktopRect;
using platform::DuplicationStatus;
using platform::MappedImage;

constexpr int kDeviceAttempts = 3;

struct ScreenData {
  DuplicationAdapter* adapter;  // owned by the listing's adapters
  DuplicationOutput* output;    // owned by the listing
};

// Every output of every adapter, in adapter order, then output order within
// an adapter.
struct Listing {
  const DxgiSteps* steps = nullptr;
  std::vector<DuplicationAdapter*> adapters;  // only those with outputs
  std::vector<ScreenData> entries;

  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  ~Listing() {
    for (const ScreenData& entry : entries) steps->release_output(entry.output);
    for (DuplicationAdapter* adapter : adapters) steps->release_adapter(adapter);
  }
};

struct Duplicator {
  const DxgiSteps* steps = nullptr;
  DuplicationDevice* device = nullptr;
  OutputDuplication* duplication = nullptr;
  StagingTexture* staging_texture = nullptr;  // made at the first frame, kept
  TextureSize staging_size;                   // fixed at its making
  StagingSurface* staging_surface = nullptr;  // asked for once, kept
  // Held only while a frame is being taken.
  DesktopResource* desktop_resource = nullptr;
  DesktopTexture* desktop_texture = nullptr;
  bool frame_held = false;
  bool has_picture = false;  // the staging texture holds a frame
  bool mapped = false;
  StagingMap map;
};

using platform::as;
using platform::handle;

// ---- Listing ---------------------------------------------------------------

// Lists the outputs of one adapter into the listing; false on a failure.
bool list_adapter_outputs(const DxgiSteps& steps, DuplicationAdapter* adapter, Listing& listing,
                          std::vector<DesktopRect>& rects) {
  for (int32_t index = 0;; ++index) {
    DuplicationOutput* output = nullptr;
    const StepStatus status = steps.enum_output(adapter, index, &output);
    if (status == StepStatus::not_found) return true;
    if (status != StepStatus::ok) return false;
    DesktopRect rect;
    if (steps.read_output_desktop_rect(output, &rect) != StepStatus::ok) {
      steps.release_output(output);
      return false;
    }
    // Appending may throw; the output must not be lost then.
    try {
      listing.entries.push_back({adapter, output});
    } catch (...) {
      steps.release_output(output);
      throw;
    }
    rects.push_back(rect);  // the listing owns the output already
  }
}

// Any failure other than the end of an enumeration lists nothing.
DuplicationStatus list_outputs(void* context, platform::OutputListing** out,
                               std::vector<DesktopRect>* rects) {
  const auto& steps = *static_cast<const DxgiSteps*>(context);
  return platform::without_throwing([&] {
    auto listing = std::make_unique<Listing>();
    listing->steps = &steps;
    DuplicationFactory* factory = nullptr;
    if (steps.create_factory(steps.context, &factory) != StepStatus::ok) {
      return DuplicationStatus::failed;
    }
    const std::unique_ptr<DuplicationFactory, void (*)(DuplicationFactory*)> factory_owner(
        factory, steps.release_factory);
    std::vector<DesktopRect> listed;
    for (int32_t index = 0;; ++index) {
      DuplicationAdapter* adapter = nullptr;
      const StepStatus status = steps.enum_adapter(factory, index, &adapter);
      if (status == StepStatus::not_found) break;
      if (status != StepStatus::ok) return DuplicationStatus::failed;
      const std::size_t entries_before = listing->entries.size();
      bool ok = false;
      try {
        ok = steps.read_adapter_description(adapter) == StepStatus::ok &&
             list_adapter_outputs(steps, adapter, *listing, listed);
      } catch (...) {
        ok = false;
      }
      // The listing keeps an adapter only while one of its outputs needs it.
      if (listing->entries.size() == entries_before) {
        steps.release_adapter(adapter);
      } else {
        try {
          listing->adapters.push_back(adapter);
        } catch (...) {
          for (std::size_t i = entries_before; i < listing->entries.size(); ++i) {
            steps.release_output(listing->entries[i].output);
          }
          listing->entries.resize(entries_before);
          steps.release_adapter(adapter);
          throw;
        }
      }
      if (!ok) return DuplicationStatus::failed;
    }
    *rects = std::move(listed);
    *out = handle<platform::OutputListing>(listing.release());
    return DuplicationStatus::ok;
  });
}

void release_outputs(platform::OutputListing* listing) {
  delete as<Listing>(listing);
}

// ---- The duplicator -------------------------------------------------------------

// Releases the interfaces of the frame being taken, then the frame.
void drop_frame(Duplicator& d) {
  const DxgiSteps& steps = *d.steps;
  if (d.desktop_texture) {
    steps.release_desktop_texture(d.desktop_texture);
    d.desktop_texture = nullptr;
  }
  if (d.desktop_resource) {
    steps.release_desktop_resource(d.desktop_resource);
    d.desktop_resource = nullptr;
  }
  if (d.frame_held) {
    steps.release_frame(d.duplication);
    d.frame_held = false;
  }
}

void release_picture(platform::Duplicator* handle) {
  Duplicator& d = *as<Duplicator>(handle);
  if (!d.mapped) return;
  d.steps->unmap_staging_surface(d.staging_surface);
  d.mapped = false;
  d.map = {};
}

void close_duplicator(platform::Duplicator* handle) {
  std::unique_ptr<Duplicator> d(as<Duplicator>(handle));
  const DxgiSteps& steps = *d->steps;
  release_picture(handle);
  drop_frame(*d);
  if (d->duplication) steps.release_duplication(d->duplication);
  if (d->staging_surface) steps.release_staging_surface(d->staging_surface);
  if (d->staging_texture) steps.release_staging_texture(d->staging_texture);
  if (d->device) steps.release_device(d->device);
}

DuplicationStatus open_output(platform::OutputListing* listing_handle, int32_t index,
                              platform::Duplicator** out, int32_t* row_pitch) {
  const Listing& listing = *as<Listing>(listing_handle);
  const DxgiSteps& steps = *listing.steps;
  if (index < 0 || static_cast<std::size_t>(index) >= listing.entries.size()) {
    return DuplicationStatus::failed;
  }
  const ScreenData entry = listing.entries[static_cast<std::size_t>(index)];
  if (!entry.adapter || !entry.output) return DuplicationStatus::failed;
  auto* made = new (std::nothrow) Duplicator;
  if (!made) return DuplicationStatus::failed;
  made->steps = &steps;
  std::unique_ptr<platform::Duplicator, void (*)(platform::Duplicator*)> duplicator(
      handle<platform::Duplicator>(made), close_duplicator);

  for (int attempt = 0; attempt < kDeviceAttempts && !made->device; ++attempt) {
    DuplicationDevice* device = nullptr;
    if (steps.create_device(entry.adapter, &device) == StepStatus::ok) made->device = device;
  }
  if (!made->device) return DuplicationStatus::failed;
  if (steps.query_device_adapter(made->device) != StepStatus::ok) {
    return DuplicationStatus::failed;
  }
  OutputDuplication* duplication = nullptr;
  if (steps.duplicate_output(entry.output, made->device, &duplication) != StepStatus::ok) {
    return DuplicationStatus::failed;
  }
  made->duplication = duplication;
  *row_pitch = 0;  // known at the first frame's mapping
  *out = handle<platform::Duplicator>(made);
  duplicator.release();
  return DuplicationStatus::ok;
}

// ---- Frames ---------------------------------------------------------------------

// A step that fails past the acquire gives the frame back.
DuplicationStatus fail_frame(Duplicator& d) {
  drop_frame(d);
  return DuplicationStatus::failed;
}

// Acquires the next desktop image and leaves it mapped in the staging
// surface, the frame itself released.
DuplicationStatus acquire_picture(platform::Duplicator* handle, int32_t timeout_ms) {
  Duplicator& d = *as<Duplicator>(handle);
  const DxgiSteps& steps = *d.steps;
  DesktopResource* resource = nullptr;
  const StepStatus acquired = steps.acquire_next_frame(d.duplication, timeout_ms, &resource);
  if (acquired == StepStatus::wait_timeout) {
    drop_frame(d);
    return DuplicationStatus::wait_timeout;
  }
  if (acquired == StepStatus::access_lost) return DuplicationStatus::access_lost;
  if (acquired != StepStatus::ok) return DuplicationStatus::failed;
  d.frame_held = true;
  d.desktop_resource = resource;

  DesktopTexture* texture = nullptr;
  TextureSize size;
  if (steps.query_desktop_texture(resource, &texture, &size) != StepStatus::ok) {
    return fail_frame(d);
  }
  d.desktop_texture = texture;
  if (!d.staging_texture) {
    StagingTexture* staging = nullptr;
    if (steps.create_staging_texture(d.device, size, &staging) != StepStatus::ok) {
      return fail_frame(d);
    }
    d.staging_texture = staging;
    d.staging_size = size;
  }
  steps.copy_to_staging(d.device, d.desktop_texture, d.staging_texture);
  steps.release_desktop_texture(d.desktop_texture);
  d.desktop_texture = nullptr;
  steps.release_desktop_resource(d.desktop_resource);
  d.desktop_resource = nullptr;

  if (!d.staging_surface) {
    StagingSurface* surface = nullptr;
    if (steps.query_staging_surface(d.staging_texture, &surface) != StepStatus::ok) {
      return fail_frame(d);
    }
    d.staging_surface = surface;
  }
  StagingMap map;
  if (steps.map_staging_surface(d.staging_surface, &map) != StepStatus::ok) return fail_frame(d);
  d.mapped = true;
  d.map = map;
  drop_frame(d);
  d.has_picture = true;
  return DuplicationStatus::ok;
}

// The frame acquire left mapped, or the staging texture mapped again.
DuplicationStatus map_picture(platform::Duplicator* handle, MappedImage* image) {
  Duplicator& d = *as<Duplicator>(handle);
  if (!d.mapped) {
    if (!d.has_picture) return DuplicationStatus::failed;
    StagingMap map;
    if (d.steps->map_staging_surface(d.staging_surface, &map) != StepStatus::ok) {
      return DuplicationStatus::failed;
    }
    d.mapped = true;
    d.map = map;
  }
  *image = {d.map.bits, d.map.row_pitch, d.staging_size.height};
  return DuplicationStatus::ok;
}

}  // namespace

platform::DesktopDuplicationBackend desktop_duplication_over(const DxgiSteps& steps) {
  return {const_cast<DxgiSteps*>(&steps),
          list_outputs,
          release_outputs,
          open_output,
          close_duplicator,
          acquire_picture,
          map_picture,
          release_picture};
}

const platform::DesktopDuplicationBackend& desktop_duplication() {
  static const platform::DesktopDuplicationBackend backend =
      desktop_duplication_over(dxgi_com_steps());
  return backend;
}

}  // namespace qc::windows
