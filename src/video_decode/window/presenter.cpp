#include "video_decode/window/presenter.h"

namespace qc {

void present_picture(AcceleratorHost& host, const AVFrame* picture) {
  if (host.present_parameters.window == 0 || !host.context || !host.context->device) return;
  const VideoDeviceApi& api = *host.api;
  VideoDevice* device = host.context->device;

  // The picture, its surface and the region are taken under the lock, so a
  // refresh from another thread always sees one whole picture and region.
  // The lock is fair: a paint handler refreshing in a loop delays a decode
  // call's presentation by one refresh at most.
  std::lock_guard<FairLock> guard(host.lock);
  if (picture) {
    if (!host.presented) host.presented.reset(av_frame_alloc());
    if (host.presented && picture != host.presented.get()) {
      av_frame_unref(host.presented.get());
      if (av_frame_ref(host.presented.get(), picture) < 0) av_frame_unref(host.presented.get());
    }
  }
  const AVFrame* shown = host.presented.get();
  VideoSurface* surface = surface_of_picture(shown);
  const VideoRect region = host.render_region;

  api.clear(device, 0xFF000000u);
  api.begin_scene(device);
  if (host.back_buffer) api.release_surface(host.back_buffer);
  host.back_buffer = api.get_back_buffer(device);
  if (surface && host.back_buffer) {
    // Odd sizes lose their last column or row.
    const VideoRect source{0, 0, shown->width & ~1, shown->height & ~1};
    api.stretch(device, surface, source, host.back_buffer);
  }
  api.end_scene(device);
  api.present(device, region);
}

void set_render_region(AcceleratorHost& host, int x, int y, int width, int height) {
  // Wrapping sums: the values are the caller's and are not checked.
  const auto sum = [](int a, int b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  };
  std::lock_guard<FairLock> guard(host.lock);
  host.render_region = {x, y, sum(x, width), sum(y, height)};
}

VideoRect render_region(AcceleratorHost& host) {
  std::lock_guard<FairLock> guard(host.lock);
  return host.render_region;
}

}  // namespace qc
