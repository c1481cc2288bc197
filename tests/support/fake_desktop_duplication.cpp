#include "support/fake_desktop_duplication.h"

#include <numeric>

namespace qc::test {

using platform::DesktopRect;
using platform::DuplicationStatus;
using platform::MappedImage;
using platform::TextureSize;

struct FakeObject {
  FakeKind kind = FakeKind::factory;
  FakeDesktop* desktop = nullptr;
  int adapter = -1;             // adapter, output
  DesktopRect rect;             // output, duplication
  bool first_frame = true;      // duplication
  TextureSize size;             // desktop texture, staging texture
  int frame = 0;                // desktop texture: which desktop image
  FakeObject* owner = nullptr;  // resource: its duplication; surface: its staging texture
  std::vector<uint8_t> pixels;  // staging texture
  int32_t row_pitch = 0;        // staging texture
};

const char* fake_step_name(FakeStep step) {
  static const char* const names[kFakeStepCount] = {
      "create_factory",           "enum_adapter",
      "read_adapter_description", "enum_output",
      "read_output_desktop_rect", "create_device",
      "query_device_adapter",     "duplicate_output",
      "acquire_next_frame",       "query_desktop_texture",
      "create_staging_texture",   "query_staging_surface",
      "map_staging_surface"};
  return names[static_cast<std::size_t>(step)];
}

bool FakeDesktop::step_fails(FakeStep step) {
  const int call = calls_[index(step)]++;
  return failing_calls_[index(step)].count(call) != 0 ||
         (failing_from_[index(step)] >= 0 && call >= failing_from_[index(step)]);
}

FakeObject* FakeDesktop::make(FakeKind kind) {
  auto* object = new FakeObject();
  object->kind = kind;
  object->desktop = this;
  live_.insert(object);
  ++live_by_kind_[static_cast<std::size_t>(kind)];
  return object;
}

bool FakeDesktop::is_live(const FakeObject* object, FakeKind kind) {
  const bool ok = object && live_.count(const_cast<FakeObject*>(object)) && object->kind == kind;
  if (!ok) ++misuse_;
  return ok;
}

void FakeDesktop::release(FakeObject* object, FakeKind kind) {
  if (!is_live(object, kind)) return;
  live_.erase(object);
  --live_by_kind_[static_cast<std::size_t>(kind)];
  delete object;
}

int FakeDesktop::live_total() const {
  return std::accumulate(live_by_kind_.begin(), live_by_kind_.end(), 0);
}

// The backend's operations, with the desktop reached through each object.
struct FakeBackendCalls {
  template <typename Handle>
  static FakeObject* object(Handle* handle) {
    return reinterpret_cast<FakeObject*>(handle);
  }
  template <typename Handle>
  static Handle* handle(FakeObject* object) {
    return reinterpret_cast<Handle*>(object);
  }
  template <typename Handle>
  static DuplicationStatus hand_out(FakeDesktop& desktop, FakeKind kind, Handle** out,
                                    FakeObject** made = nullptr) {
    FakeObject* object = desktop.make(kind);
    if (made) *made = object;
    *out = handle<Handle>(object);
    return DuplicationStatus::ok;
  }

  static DuplicationStatus create_factory(void* context, platform::DuplicationFactory** out) {
    auto& desktop = *static_cast<FakeDesktop*>(context);
    if (desktop.step_fails(FakeStep::create_factory)) return DuplicationStatus::failed;
    return hand_out(desktop, FakeKind::factory, out);
  }
  static void release_factory(platform::DuplicationFactory* factory) {
    FakeObject* o = object(factory);
    o->desktop->release(o, FakeKind::factory);
  }
  static DuplicationStatus enum_adapter(platform::DuplicationFactory* factory, int32_t index,
                                        platform::DuplicationAdapter** out) {
    FakeObject* f = object(factory);
    FakeDesktop& desktop = *f->desktop;
    if (!desktop.is_live(f, FakeKind::factory)) return DuplicationStatus::failed;
    if (desktop.step_fails(FakeStep::enum_adapter)) return DuplicationStatus::failed;
    if (index < 0 || static_cast<std::size_t>(index) >= desktop.adapters.size()) {
      return DuplicationStatus::not_found;
    }
    FakeObject* made = nullptr;
    hand_out(desktop, FakeKind::adapter, out, &made);
    made->adapter = index;
    return DuplicationStatus::ok;
  }
  static DuplicationStatus read_adapter_description(platform::DuplicationAdapter* adapter) {
    FakeObject* a = object(adapter);
    if (!a->desktop->is_live(a, FakeKind::adapter)) return DuplicationStatus::failed;
    return a->desktop->step_fails(FakeStep::read_adapter_description) ? DuplicationStatus::failed
                                                                      : DuplicationStatus::ok;
  }
  static void release_adapter(platform::DuplicationAdapter* adapter) {
    FakeObject* o = object(adapter);
    o->desktop->release(o, FakeKind::adapter);
  }
  static DuplicationStatus enum_output(platform::DuplicationAdapter* adapter, int32_t index,
                                       platform::DuplicationOutput** out) {
    FakeObject* a = object(adapter);
    FakeDesktop& desktop = *a->desktop;
    if (!desktop.is_live(a, FakeKind::adapter)) return DuplicationStatus::failed;
    if (desktop.step_fails(FakeStep::enum_output)) return DuplicationStatus::failed;
    const auto& outputs = desktop.adapters[static_cast<std::size_t>(a->adapter)];
    if (index < 0 || static_cast<std::size_t>(index) >= outputs.size()) {
      return DuplicationStatus::not_found;
    }
    FakeObject* made = nullptr;
    hand_out(desktop, FakeKind::output, out, &made);
    made->adapter = a->adapter;
    made->rect = outputs[static_cast<std::size_t>(index)];
    return DuplicationStatus::ok;
  }
  static DuplicationStatus read_output_desktop_rect(platform::DuplicationOutput* output,
                                                    DesktopRect* rect) {
    FakeObject* o = object(output);
    if (!o->desktop->is_live(o, FakeKind::output)) return DuplicationStatus::failed;
    if (o->desktop->step_fails(FakeStep::read_output_desktop_rect)) {
      return DuplicationStatus::failed;
    }
    *rect = o->rect;
    return DuplicationStatus::ok;
  }
  static void release_output(platform::DuplicationOutput* output) {
    FakeObject* o = object(output);
    o->desktop->release(o, FakeKind::output);
  }

  static DuplicationStatus create_device(platform::DuplicationAdapter* adapter,
                                         platform::DuplicationDevice** out) {
    FakeObject* a = object(adapter);
    FakeDesktop& desktop = *a->desktop;
    if (!desktop.is_live(a, FakeKind::adapter)) return DuplicationStatus::failed;
    if (desktop.step_fails(FakeStep::create_device)) return DuplicationStatus::failed;
    return hand_out(desktop, FakeKind::device, out);
  }
  static DuplicationStatus query_device_adapter(platform::DuplicationDevice* device) {
    FakeObject* d = object(device);
    if (!d->desktop->is_live(d, FakeKind::device)) return DuplicationStatus::failed;
    return d->desktop->step_fails(FakeStep::query_device_adapter) ? DuplicationStatus::failed
                                                                  : DuplicationStatus::ok;
  }
  static void release_device(platform::DuplicationDevice* device) {
    FakeObject* o = object(device);
    o->desktop->release(o, FakeKind::device);
  }
  static DuplicationStatus duplicate_output(platform::DuplicationOutput* output,
                                            platform::DuplicationDevice* device,
                                            platform::OutputDuplication** out) {
    FakeObject* o = object(output);
    FakeDesktop& desktop = *o->desktop;
    if (!desktop.is_live(o, FakeKind::output) ||
        !desktop.is_live(object(device), FakeKind::device)) {
      return DuplicationStatus::failed;
    }
    if (desktop.step_fails(FakeStep::duplicate_output)) return DuplicationStatus::failed;
    FakeObject* made = nullptr;
    hand_out(desktop, FakeKind::duplication, out, &made);
    made->rect = o->rect;
    return DuplicationStatus::ok;
  }
  static void release_duplication(platform::OutputDuplication* duplication) {
    FakeObject* o = object(duplication);
    if (o->desktop->frame_held_) ++o->desktop->misuse_;
    o->desktop->release(o, FakeKind::duplication);
  }

  static DuplicationStatus acquire_next_frame(platform::OutputDuplication* duplication, int32_t,
                                              platform::DesktopResource** out) {
    FakeObject* d = object(duplication);
    FakeDesktop& desktop = *d->desktop;
    if (!desktop.is_live(d, FakeKind::duplication)) return DuplicationStatus::failed;
    if (desktop.frame_held_) {
      ++desktop.misuse_;
      return DuplicationStatus::failed;
    }
    if (desktop.step_fails(FakeStep::acquire_next_frame)) return DuplicationStatus::failed;
    if (desktop.access_lost) return DuplicationStatus::access_lost;
    const bool first = d->first_frame;
    d->first_frame = false;
    if (!(first && desktop.first_frame_new) && !desktop.changed) {
      return DuplicationStatus::wait_timeout;
    }
    desktop.changed = false;
    desktop.frame_held_ = true;
    ++desktop.frames_;
    FakeObject* made = nullptr;
    hand_out(desktop, FakeKind::desktop_resource, out, &made);
    made->owner = d;
    return DuplicationStatus::ok;
  }
  static void release_frame(platform::OutputDuplication* duplication) {
    FakeObject* d = object(duplication);
    FakeDesktop& desktop = *d->desktop;
    if (!desktop.is_live(d, FakeKind::duplication)) return;
    if (!desktop.frame_held_ || desktop.live(FakeKind::desktop_resource) != 0 ||
        desktop.live(FakeKind::desktop_texture) != 0) {
      ++desktop.misuse_;
    }
    desktop.frame_held_ = false;
  }
  static void release_desktop_resource(platform::DesktopResource* resource) {
    FakeObject* o = object(resource);
    o->desktop->release(o, FakeKind::desktop_resource);
  }
  static DuplicationStatus query_desktop_texture(platform::DesktopResource* resource,
                                                 platform::DesktopTexture** out,
                                                 TextureSize* size) {
    FakeObject* r = object(resource);
    FakeDesktop& desktop = *r->desktop;
    if (!desktop.is_live(r, FakeKind::desktop_resource)) return DuplicationStatus::failed;
    if (desktop.step_fails(FakeStep::query_desktop_texture)) return DuplicationStatus::failed;
    FakeObject* made = nullptr;
    hand_out(desktop, FakeKind::desktop_texture, out, &made);
    made->size = {r->owner->rect.right - r->owner->rect.left,
                  r->owner->rect.bottom - r->owner->rect.top};
    made->frame = desktop.frames_;
    *size = made->size;
    return DuplicationStatus::ok;
  }
  static void release_desktop_texture(platform::DesktopTexture* texture) {
    FakeObject* o = object(texture);
    o->desktop->release(o, FakeKind::desktop_texture);
  }
  static DuplicationStatus create_staging_texture(platform::DuplicationDevice* device,
                                                  TextureSize size,
                                                  platform::StagingTexture** out) {
    FakeObject* d = object(device);
    FakeDesktop& desktop = *d->desktop;
    if (!desktop.is_live(d, FakeKind::device)) return DuplicationStatus::failed;
    if (desktop.step_fails(FakeStep::create_staging_texture)) return DuplicationStatus::failed;
    FakeObject* made = nullptr;
    hand_out(desktop, FakeKind::staging_texture, out, &made);
    made->size = size;
    made->row_pitch = size.width * 4 + desktop.row_padding;
    made->pixels.assign(static_cast<std::size_t>(made->row_pitch) * size.height, 0);
    return DuplicationStatus::ok;
  }
  static void release_staging_texture(platform::StagingTexture* staging) {
    FakeObject* o = object(staging);
    FakeDesktop& desktop = *o->desktop;
    // Its surface must go first.
    if (desktop.live(FakeKind::staging_surface) != 0 || desktop.mapped_) ++desktop.misuse_;
    desktop.release(o, FakeKind::staging_texture);
  }
  // Paints the desktop image: B = x, G = y, R = frame number, A = 0x40; the
  // pitch's padding bytes 0xEE.
  static void copy_to_staging(platform::DuplicationDevice* device, platform::DesktopTexture* source,
                              platform::StagingTexture* staging) {
    FakeObject* d = object(device);
    FakeObject* t = object(source);
    FakeObject* s = object(staging);
    FakeDesktop& desktop = *d->desktop;
    if (!desktop.is_live(d, FakeKind::device) || !desktop.is_live(t, FakeKind::desktop_texture) ||
        !desktop.is_live(s, FakeKind::staging_texture)) {
      return;
    }
    if (t->size.width != s->size.width || t->size.height != s->size.height) {
      ++desktop.misuse_;
      return;
    }
    for (int32_t y = 0; y < s->size.height; ++y) {
      uint8_t* row = s->pixels.data() + static_cast<std::size_t>(y) * s->row_pitch;
      for (int32_t x = 0; x < s->size.width; ++x) {
        row[4 * x + 0] = static_cast<uint8_t>(x);
        row[4 * x + 1] = static_cast<uint8_t>(y);
        row[4 * x + 2] = static_cast<uint8_t>(t->frame);
        row[4 * x + 3] = 0x40;
      }
      for (int32_t i = s->size.width * 4; i < s->row_pitch; ++i) row[i] = 0xEE;
    }
  }
  static DuplicationStatus query_staging_surface(platform::StagingTexture* staging,
                                                 platform::StagingSurface** out) {
    FakeObject* s = object(staging);
    FakeDesktop& desktop = *s->desktop;
    if (!desktop.is_live(s, FakeKind::staging_texture)) return DuplicationStatus::failed;
    if (desktop.step_fails(FakeStep::query_staging_surface)) return DuplicationStatus::failed;
    FakeObject* made = nullptr;
    hand_out(desktop, FakeKind::staging_surface, out, &made);
    made->owner = s;
    return DuplicationStatus::ok;
  }
  static void release_staging_surface(platform::StagingSurface* surface) {
    FakeObject* o = object(surface);
    if (o->desktop->mapped_) ++o->desktop->misuse_;
    o->desktop->release(o, FakeKind::staging_surface);
  }
  static DuplicationStatus map_staging_surface(platform::StagingSurface* surface,
                                               MappedImage* image) {
    FakeObject* o = object(surface);
    FakeDesktop& desktop = *o->desktop;
    if (!desktop.is_live(o, FakeKind::staging_surface)) return DuplicationStatus::failed;
    if (desktop.mapped_) {
      ++desktop.misuse_;
      return DuplicationStatus::failed;
    }
    if (desktop.step_fails(FakeStep::map_staging_surface)) return DuplicationStatus::failed;
    desktop.mapped_ = true;
    desktop.last_mapped_ = o->owner->pixels;
    *image = {o->owner->pixels.data(), o->owner->row_pitch};
    return DuplicationStatus::ok;
  }
  static void unmap_staging_surface(platform::StagingSurface* surface) {
    FakeObject* o = object(surface);
    FakeDesktop& desktop = *o->desktop;
    if (!desktop.is_live(o, FakeKind::staging_surface)) return;
    if (!desktop.mapped_) ++desktop.misuse_;
    desktop.mapped_ = false;
  }
};

FakeDesktop::FakeDesktop()
    : backend_{this,
               FakeBackendCalls::create_factory,
               FakeBackendCalls::release_factory,
               FakeBackendCalls::enum_adapter,
               FakeBackendCalls::read_adapter_description,
               FakeBackendCalls::release_adapter,
               FakeBackendCalls::enum_output,
               FakeBackendCalls::read_output_desktop_rect,
               FakeBackendCalls::release_output,
               FakeBackendCalls::create_device,
               FakeBackendCalls::query_device_adapter,
               FakeBackendCalls::release_device,
               FakeBackendCalls::duplicate_output,
               FakeBackendCalls::release_duplication,
               FakeBackendCalls::acquire_next_frame,
               FakeBackendCalls::release_frame,
               FakeBackendCalls::release_desktop_resource,
               FakeBackendCalls::query_desktop_texture,
               FakeBackendCalls::release_desktop_texture,
               FakeBackendCalls::create_staging_texture,
               FakeBackendCalls::release_staging_texture,
               FakeBackendCalls::copy_to_staging,
               FakeBackendCalls::query_staging_surface,
               FakeBackendCalls::release_staging_surface,
               FakeBackendCalls::map_staging_surface,
               FakeBackendCalls::unmap_staging_surface} {
  failing_from_.fill(-1);
}

FakeDesktop::~FakeDesktop() {
  for (FakeObject* object : live_) delete object;
}

}  // namespace qc::test
