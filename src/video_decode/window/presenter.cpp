#include "video_decode/window/presenter.h"

#include <algorithm>

namespace qc {

namespace {

// The back buffer grows to hold a picture larger than the device was made
// for, and goes back to the device's size once pictures fit it again. A
// failed resize keeps the old one, onto which the picture is scaled.
void fit_back_buffer(AcceleratorHost& host, VideoPresenter* presenter, const AVFrame* shown) {
  if (!shown || shown->width <= 0 || shown->height <= 0) return;
  const uint32_t width = std::max(host.device_width, uint32_t(shown->width & ~1));
  const uint32_t height = std::max(host.device_height, uint32_t(shown->height & ~1));
  const uint32_t current_width =
      host.back_buffer_width ? host.back_buffer_width : host.device_width;
  const uint32_t current_height =
      host.back_buffer_height ? host.back_buffer_height : host.device_height;
  if (width == current_width && height == current_height) return;
  if (!host.api->presenter->resize_back_buffer(presenter, width, height)) return;
  const bool own_size = width == host.device_width && height == host.device_height;
  host.back_buffer_width = own_size ? 0 : width;
  host.back_buffer_height = own_size ? 0 : height;
}

// Under the lock.
void finish_pending(AcceleratorHost& host) {
  if (!host.present_unfinished) return;
  host.present_unfinished = false;
  if (host.context && host.context->presenter) {
    host.api->presenter->finish_present(host.context->presenter);
  }
}

}  // namespace

void finish_presentation(AcceleratorHost& host) {
  std::lock_guard<FairLock> guard(host.lock);
  finish_pending(host);
}

void present_picture(AcceleratorHost& host, const AVFrame* picture, bool unfinished) {
  if (host.window == 0 || !host.context || !host.context->presenter) return;
  const PresenterApi& api = *host.api->presenter;
  VideoPresenter* presenter = host.context->presenter;

  // The picture, its surface and the region are taken under the lock, so a
  // refresh from another thread always sees one whole picture and region.
  // The lock is fair: a paint handler refreshing in a loop delays a decode
  // call's presentation by one refresh at most.
  std::lock_guard<FairLock> guard(host.lock);
  // The back buffer is the display's to read until the last put is drawn.
  finish_pending(host);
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

  fit_back_buffer(host, presenter, shown);
  // Odd sizes lose their last column or row.
  const VideoRect source =
      surface ? VideoRect{0, 0, shown->width & ~1, shown->height & ~1} : VideoRect{};
  api.draw(presenter, surface, source);
  if (unfinished && api.present_unfinished && api.finish_present) {
    api.present_unfinished(presenter, region);
    host.present_unfinished = true;
  } else {
    api.present(presenter, region);
  }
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
