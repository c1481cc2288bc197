#include <numeric>

#include "support/fake_dxgi_steps.h"

namespace qc::test {

using platform::DesktopRect;
using windows::StagingMap;
using windows::StepStatus;
using windows::TextureSize;

struct FakeDxgiObject {
  FakeDxgiKind kind = FakeDxgiKind::factory;
  FakeDxgi* desktop = nullptr;
  int adapter = -1;                 // adapter, output
  DesktopRect rect;                 // output, duplication
  bool first_frame = true;          // duplication
  TextureSize size;                 // desktop texture, staging texture
  int frame = 0;                    // desktop texture: which desktop image
  FakeDxgiObject* owner = nullptr;  // resource: its duplication; surface: its staging texture
  std::vector<uint8_t> pixels;      // staging texture
  int32_t row_pitch = 0;            // staging texture
};

const char* fake_dxgi_step_name(FakeDxgiStep step) {
  static const char* const names[kFakeDxgiStepCount] = {
      "create_factory",           "enum_adapter",
      "read_adapter_description", "enum_output",
      "read_output_desktop_rect", "create_device",
      "query_device_adapter",     "duplicate_output",
      "acquire_next_frame",       "query_desktop_texture",
      "create_staging_texture",   "query_staging_surface",
      "map_staging_surface"};
  return names[static_cast<std::size_t>(step)];
}

bool FakeDxgi::step_fails(FakeDxgiStep step) {
  const int call = calls_[index(step)]++;
  return failing_calls_[index(step)].count(call) != 0 ||
         (failing_from_[index(step)] >= 0 && call >= failing_from_[index(step)]);
}

FakeDxgiObject* FakeDxgi::make(FakeDxgiKind kind) {
  auto* object = new FakeDxgiObject();
  object->kind = kind;
  object->desktop = this;
  live_.insert(object);
  ++live_by_kind_[static_cast<std::size_t>(kind)];
  return object;
}

bool FakeDxgi::is_live(const FakeDxgiObject* object, FakeDxgiKind kind) {
  const bool ok =
      object && live_.count(const_cast<FakeDxgiObject*>(object)) && object->kind == kind;
  if (!ok) ++misuse_;
  return ok;
}

void FakeDxgi::release(FakeDxgiObject* object, FakeDxgiKind kind) {
  if (!is_live(object, kind)) return;
  live_.erase(object);
  --live_by_kind_[static_cast<std::size_t>(kind)];
  delete object;
}

int FakeDxgi::live_total() const {
  return std::accumulate(live_by_kind_.begin(), live_by_kind_.end(), 0);
}

// The backend's operations, with the desktop reached through each object.
struct FakeDxgiCalls {
  template <typename Handle>
  static FakeDxgiObject* object(Handle* handle) {
    return reinterpret_cast<FakeDxgiObject*>(handle);
  }
  template <typename Handle>
  static Handle* handle(FakeDxgiObject* object) {
    return reinterpret_cast<Handle*>(object);
  }
  template <typename Handle>
  static StepStatus hand_out(FakeDxgi& desktop, FakeDxgiKind kind, Handle** out,
                             FakeDxgiObject** made = nullptr) {
    FakeDxgiObject* object = desktop.make(kind);
    if (made) *made = object;
    *out = handle<Handle>(object);
    return StepStatus::ok;
  }

  static StepStatus create_factory(void* context, windows::DuplicationFactory** out) {
    auto& desktop = *static_cast<FakeDxgi*>(context);
    if (desktop.step_fails(FakeDxgiStep::create_factory)) return StepStatus::failed;
    return hand_out(desktop, FakeDxgiKind::factory, out);
  }
  static void release_factory(windows::DuplicationFactory* factory) {
    FakeDxgiObject* o = object(factory);
    o->desktop->release(o, FakeDxgiKind::factory);
  }
  static StepStatus enum_adapter(windows::DuplicationFactory* factory, int32_t index,
                                 windows::DuplicationAdapter** out) {
    FakeDxgiObject* f = object(factory);
    FakeDxgi& desktop = *f->desktop;
    if (!desktop.is_live(f, FakeDxgiKind::factory)) return StepStatus::failed;
    if (desktop.step_fails(FakeDxgiStep::enum_adapter)) return StepStatus::failed;
    if (index < 0 || static_cast<std::size_t>(index) >= desktop.adapters.size()) {
      return StepStatus::not_found;
    }
    FakeDxgiObject* made = nullptr;
    hand_out(desktop, FakeDxgiKind::adapter, out, &made);
    made->adapter = index;
    return StepStatus::ok;
  }
  static StepStatus read_adapter_description(windows::DuplicationAdapter* adapter) {
    FakeDxgiObject* a = object(adapter);
    if (!a->desktop->is_live(a, FakeDxgiKind::adapter)) return StepStatus::failed;
    return a->desktop->step_fails(FakeDxgiStep::read_adapter_description) ? StepStatus::failed
                                                                          : StepStatus::ok;
  }
  static void release_adapter(windows::DuplicationAdapter* adapter) {
    FakeDxgiObject* o = object(adapter);
    o->desktop->release(o, FakeDxgiKind::adapter);
  }
  static StepStatus enum_output(windows::DuplicationAdapter* adapter, int32_t index,
                                windows::DuplicationOutput** out) {
    FakeDxgiObject* a = object(adapter);
    FakeDxgi& desktop = *a->desktop;
    if (!desktop.is_live(a, FakeDxgiKind::adapter)) return StepStatus::failed;
    if (desktop.step_fails(FakeDxgiStep::enum_output)) return StepStatus::failed;
    const auto& outputs = desktop.adapters[static_cast<std::size_t>(a->adapter)];
    if (index < 0 || static_cast<std::size_t>(index) >= outputs.size()) {
      return StepStatus::not_found;
    }
    FakeDxgiObject* made = nullptr;
    hand_out(desktop, FakeDxgiKind::output, out, &made);
    made->adapter = a->adapter;
    made->rect = outputs[static_cast<std::size_t>(index)];
    return StepStatus::ok;
  }
  static StepStatus read_output_desktop_rect(windows::DuplicationOutput* output,
                                             DesktopRect* rect) {
    FakeDxgiObject* o = object(output);
    if (!o->desktop->is_live(o, FakeDxgiKind::output)) return StepStatus::failed;
    if (o->desktop->step_fails(FakeDxgiStep::read_output_desktop_rect)) {
      return StepStatus::failed;
    }
    *rect = o->rect;
    return StepStatus::ok;
  }
  static void release_output(windows::DuplicationOutput* output) {
    FakeDxgiObject* o = object(output);
    o->desktop->release(o, FakeDxgiKind::output);
  }

  static StepStatus create_device(windows::DuplicationAdapter* adapter,
                                  windows::DuplicationDevice** out) {
    FakeDxgiObject* a = object(adapter);
    FakeDxgi& desktop = *a->desktop;
    if (!desktop.is_live(a, FakeDxgiKind::adapter)) return StepStatus::failed;
    if (desktop.step_fails(FakeDxgiStep::create_device)) return StepStatus::failed;
    return hand_out(desktop, FakeDxgiKind::device, out);
  }
  static StepStatus query_device_adapter(windows::DuplicationDevice* device) {
    FakeDxgiObject* d = object(device);
    if (!d->desktop->is_live(d, FakeDxgiKind::device)) return StepStatus::failed;
    return d->desktop->step_fails(FakeDxgiStep::query_device_adapter) ? StepStatus::failed
                                                                      : StepStatus::ok;
  }
  static void release_device(windows::DuplicationDevice* device) {
    FakeDxgiObject* o = object(device);
    o->desktop->release(o, FakeDxgiKind::device);
  }
  static StepStatus duplicate_output(windows::DuplicationOutput* output,
                                     windows::DuplicationDevice* device,
                                     windows::OutputDuplication** out) {
    FakeDxgiObject* o = object(output);
    FakeDxgi& desktop = *o->desktop;
    if (!desktop.is_live(o, FakeDxgiKind::output) ||
        !desktop.is_live(object(device), FakeDxgiKind::device)) {
      return StepStatus::failed;
    }
    if (desktop.step_fails(FakeDxgiStep::duplicate_output)) return StepStatus::failed;
    FakeDxgiObject* made = nullptr;
    hand_out(desktop, FakeDxgiKind::duplication, out, &made);
    made->rect = o->rect;
    return StepStatus::ok;
  }
  static void release_duplication(windows::OutputDuplication* duplication) {
    FakeDxgiObject* o = object(duplication);
    if (o->desktop->frame_held_) ++o->desktop->misuse_;
    o->desktop->release(o, FakeDxgiKind::duplication);
  }

  static StepStatus acquire_next_frame(windows::OutputDuplication* duplication, int32_t,
                                       windows::DesktopResource** out) {
    FakeDxgiObject* d = object(duplication);
    FakeDxgi& desktop = *d->desktop;
    if (!desktop.is_live(d, FakeDxgiKind::duplication)) return StepStatus::failed;
    if (desktop.frame_held_) {
      ++desktop.misuse_;
      return StepStatus::failed;
    }
    if (desktop.step_fails(FakeDxgiStep::acquire_next_frame)) return StepStatus::failed;
    if (desktop.access_lost) return StepStatus::access_lost;
    const bool first = d->first_frame;
    d->first_frame = false;
    if (!(first && desktop.first_frame_new) && !desktop.changed) {
      return StepStatus::wait_timeout;
    }
    desktop.changed = false;
    desktop.frame_held_ = true;
    ++desktop.frames_;
    FakeDxgiObject* made = nullptr;
    hand_out(desktop, FakeDxgiKind::desktop_resource, out, &made);
    made->owner = d;
    return StepStatus::ok;
  }
  static void release_frame(windows::OutputDuplication* duplication) {
    FakeDxgiObject* d = object(duplication);
    FakeDxgi& desktop = *d->desktop;
    if (!desktop.is_live(d, FakeDxgiKind::duplication)) return;
    if (!desktop.frame_held_ || desktop.live(FakeDxgiKind::desktop_resource) != 0 ||
        desktop.live(FakeDxgiKind::desktop_texture) != 0) {
      ++desktop.misuse_;
    }
    desktop.frame_held_ = false;
  }
  static void release_desktop_resource(windows::DesktopResource* resource) {
    FakeDxgiObject* o = object(resource);
    o->desktop->release(o, FakeDxgiKind::desktop_resource);
  }
  static StepStatus query_desktop_texture(windows::DesktopResource* resource,
                                          windows::DesktopTexture** out, TextureSize* size) {
    FakeDxgiObject* r = object(resource);
    FakeDxgi& desktop = *r->desktop;
    if (!desktop.is_live(r, FakeDxgiKind::desktop_resource)) return StepStatus::failed;
    if (desktop.step_fails(FakeDxgiStep::query_desktop_texture)) return StepStatus::failed;
    FakeDxgiObject* made = nullptr;
    hand_out(desktop, FakeDxgiKind::desktop_texture, out, &made);
    made->size = {r->owner->rect.right - r->owner->rect.left,
                  r->owner->rect.bottom - r->owner->rect.top};
    made->frame = desktop.frames_;
    *size = made->size;
    return StepStatus::ok;
  }
  static void release_desktop_texture(windows::DesktopTexture* texture) {
    FakeDxgiObject* o = object(texture);
    o->desktop->release(o, FakeDxgiKind::desktop_texture);
  }
  static StepStatus create_staging_texture(windows::DuplicationDevice* device, TextureSize size,
                                           windows::StagingTexture** out) {
    FakeDxgiObject* d = object(device);
    FakeDxgi& desktop = *d->desktop;
    if (!desktop.is_live(d, FakeDxgiKind::device)) return StepStatus::failed;
    if (desktop.step_fails(FakeDxgiStep::create_staging_texture)) return StepStatus::failed;
    FakeDxgiObject* made = nullptr;
    hand_out(desktop, FakeDxgiKind::staging_texture, out, &made);
    made->size = size;
    made->row_pitch = size.width * 4 + desktop.row_padding;
    made->pixels.assign(static_cast<std::size_t>(made->row_pitch) * size.height, 0);
    return StepStatus::ok;
  }
  static void release_staging_texture(windows::StagingTexture* staging) {
    FakeDxgiObject* o = object(staging);
    FakeDxgi& desktop = *o->desktop;
    // Its surface must go first.
    if (desktop.live(FakeDxgiKind::staging_surface) != 0 || desktop.mapped_) ++desktop.misuse_;
    desktop.release(o, FakeDxgiKind::staging_texture);
  }
  // Paints the desktop image: B = x, G = y, R = frame number, A = 0x40; the
  // pitch's padding bytes 0xEE.
  static void copy_to_staging(windows::DuplicationDevice* device, windows::DesktopTexture* source,
                              windows::StagingTexture* staging) {
    FakeDxgiObject* d = object(device);
    FakeDxgiObject* t = object(source);
    FakeDxgiObject* s = object(staging);
    FakeDxgi& desktop = *d->desktop;
    if (!desktop.is_live(d, FakeDxgiKind::device) ||
        !desktop.is_live(t, FakeDxgiKind::desktop_texture) ||
        !desktop.is_live(s, FakeDxgiKind::staging_texture)) {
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
  static StepStatus query_staging_surface(windows::StagingTexture* staging,
                                          windows::StagingSurface** out) {
    FakeDxgiObject* s = object(staging);
    FakeDxgi& desktop = *s->desktop;
    if (!desktop.is_live(s, FakeDxgiKind::staging_texture)) return StepStatus::failed;
    if (desktop.step_fails(FakeDxgiStep::query_staging_surface)) return StepStatus::failed;
    FakeDxgiObject* made = nullptr;
    hand_out(desktop, FakeDxgiKind::staging_surface, out, &made);
    made->owner = s;
    return StepStatus::ok;
  }
  static void release_staging_surface(windows::StagingSurface* surface) {
    FakeDxgiObject* o = object(surface);
    if (o->desktop->mapped_) ++o->desktop->misuse_;
    o->desktop->release(o, FakeDxgiKind::staging_surface);
  }
  static StepStatus map_staging_surface(windows::StagingSurface* surface, StagingMap* image) {
    FakeDxgiObject* o = object(surface);
    FakeDxgi& desktop = *o->desktop;
    if (!desktop.is_live(o, FakeDxgiKind::staging_surface)) return StepStatus::failed;
    if (desktop.mapped_) {
      ++desktop.misuse_;
      return StepStatus::failed;
    }
    if (desktop.step_fails(FakeDxgiStep::map_staging_surface)) return StepStatus::failed;
    desktop.mapped_ = true;
    desktop.last_mapped_ = o->owner->pixels;
    *image = {o->owner->pixels.data(), o->owner->row_pitch};
    return StepStatus::ok;
  }
  static void unmap_staging_surface(windows::StagingSurface* surface) {
    FakeDxgiObject* o = object(surface);
    FakeDxgi& desktop = *o->desktop;
    if (!desktop.is_live(o, FakeDxgiKind::staging_surface)) return;
    if (!desktop.mapped_) ++desktop.misuse_;
    desktop.mapped_ = false;
  }
};

FakeDxgi::FakeDxgi()
    : backend_{this,
               FakeDxgiCalls::create_factory,
               FakeDxgiCalls::release_factory,
               FakeDxgiCalls::enum_adapter,
               FakeDxgiCalls::read_adapter_description,
               FakeDxgiCalls::release_adapter,
               FakeDxgiCalls::enum_output,
               FakeDxgiCalls::read_output_desktop_rect,
               FakeDxgiCalls::release_output,
               FakeDxgiCalls::create_device,
               FakeDxgiCalls::query_device_adapter,
               FakeDxgiCalls::release_device,
               FakeDxgiCalls::duplicate_output,
               FakeDxgiCalls::release_duplication,
               FakeDxgiCalls::acquire_next_frame,
               FakeDxgiCalls::release_frame,
               FakeDxgiCalls::release_desktop_resource,
               FakeDxgiCalls::query_desktop_texture,
               FakeDxgiCalls::release_desktop_texture,
               FakeDxgiCalls::create_staging_texture,
               FakeDxgiCalls::release_staging_texture,
               FakeDxgiCalls::copy_to_staging,
               FakeDxgiCalls::query_staging_surface,
               FakeDxgiCalls::release_staging_surface,
               FakeDxgiCalls::map_staging_surface,
               FakeDxgiCalls::unmap_staging_surface} {
  failing_from_.fill(-1);
}

FakeDxgi::~FakeDxgi() {
  for (FakeDxgiObject* object : live_) delete object;
}

}  // namespace qc::test
