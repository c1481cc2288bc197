#include "support/fake_video_device.h"

#include <algorithm>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "platform/console_note.h"
#include "support/fake_objects.h"

namespace qc::test {

namespace {

FakeVideoDevice* g_fake = nullptr;

enum class Kind { kLibraries, kPresenter, kService, kSurface, kDecoder };

using Object = FakeObject<Kind>;

FakeVideoRecord& record() {
  return g_fake->record;
}
const FakeVideoScript& script() {
  return g_fake->script;
}
bool fails(FakeStep step) {
  return script().failing_step == step;
}
void log_call(const std::string& call) {
  record().calls.push_back(call);
}

FakeObjectCounts counts() {
  return {&record().live_objects, &record().live_presenters, &record().most_live_presenters};
}

template <typename Handle>
Handle* make(Kind kind) {
  return make_fake_object<Handle>(kind, Kind::kPresenter, counts());
}

template <typename Handle>
void release(Handle* handle) {
  release_fake_object(handle, Kind::kPresenter, counts());
}

// ---- The presenter ----

VideoStatus load_libraries(VideoLibraries** libraries) {
  log_call("load libraries");
  if (fails(FakeStep::kLoadLibraries)) return script().failure;
  *libraries = make<VideoLibraries>(Kind::kLibraries);
  return VideoStatus::kOk;
}

void free_libraries(VideoLibraries* libraries) {
  log_call("free libraries");
  release(libraries);
}

VideoStatus open_presenter(VideoLibraries*, uint64_t window, uint32_t width, uint32_t height,
                           VideoPresenter** presenter) {
  log_call("open presenter");
  platform::console_note("Using HWAccel device 0");
  ++record().presenters_opened;
  record().window = window;
  record().presenter_size = {width, height};
  if (fails(FakeStep::kOpenPresenter)) return script().failure;
  *presenter = make<VideoPresenter>(Kind::kPresenter);
  return VideoStatus::kOk;
}

void close_presenter(VideoPresenter* presenter) {
  log_call("close presenter");
  release(presenter);
}

void draw(VideoPresenter*, VideoSurface* surface, const VideoRect& source) {
  log_call("draw");
  record().draw_sources.push_back(source);
  record().drawn_surfaces.push_back(surface);
}

bool present(VideoPresenter*, const VideoRect& region) {
  log_call("present");
  record().presents.push_back(region);
  if (script().on_present) script().on_present();
  return true;
}

bool present_unfinished(VideoPresenter*, const VideoRect& region) {
  log_call("present unfinished");
  record().presents.push_back(region);
  if (script().on_present) script().on_present();
  return true;
}

bool finish_present(VideoPresenter*) {
  log_call("finish present");
  return true;
}

bool resize_back_buffer(VideoPresenter*, uint32_t width, uint32_t height) {
  log_call("resize back buffer");
  record().back_buffer_sizes.emplace_back(width, height);
  return !fails(FakeStep::kResizeBackBuffer);
}

bool presenter_lost(VideoPresenter*) {
  return fails(FakeStep::kLost);
}

// ---- The decoder service ----

VideoStatus open_service(VideoLibraries*, VideoPresenter* presenter,
                         VideoDecoderService** service) {
  log_call("open service");
  if (!presenter || fails(FakeStep::kOpenService)) return script().failure;
  *service = make<VideoDecoderService>(Kind::kService);
  return VideoStatus::kOk;
}

void close_service(VideoDecoderService* service) {
  log_call("close service");
  release(service);
}

VideoStatus create_pool(VideoDecoderService*, const PoolRequest& request, VideoSurface** surfaces,
                        VideoPool* pool) {
  log_call("create pool");
  record().pool_request = request;
  if (fails(FakeStep::kCreatePool)) return script().failure;
  platform::console_note("NV12 is supported for output");
  for (uint32_t i = 0; i < request.count; ++i) surfaces[i] = make<VideoSurface>(Kind::kSurface);
  *pool = script().pool;
  pool->decoder = make<VideoDecoderObject>(Kind::kDecoder);
  return VideoStatus::kOk;
}

void add_ref(void* object) {
  ++static_cast<Object*>(object)->references;
}

void add_ref_surface(VideoSurface* surface) {
  add_ref(surface);
}
void release_surface(VideoSurface* surface) {
  release(surface);
}
void add_ref_decoder(VideoDecoderObject* decoder) {
  add_ref(decoder);
}
void release_decoder(VideoDecoderObject* decoder) {
  release(decoder);
}

AVPixelFormat choose_picture_format(const AVPixelFormat*) {
  return AV_PIX_FMT_DXVA2_VLD;
}

int attach_surface(VideoSurface* surface, AVFrame* picture) {
  picture->data[3] = reinterpret_cast<uint8_t*>(surface);
  return 0;
}

int create_download_device(AVBufferRef** device) {
  log_call("create download device");
  if (fails(FakeStep::kCreateDownloadDevice)) return AVERROR(ENOSYS);
  *device = av_buffer_allocz(8);
  return 0;
}

int create_download_frames(AVBufferRef*, int, int, AVBufferRef** frames) {
  log_call("create download frames");
  if (fails(FakeStep::kCreateDownloadFrames)) return AVERROR(ENOSYS);
  *frames = av_buffer_allocz(8);
  return 0;
}

int download(AVBufferRef*, AVFrame*, AVFrame*) {
  log_call("download");
  return fails(FakeStep::kDownload) ? AVERROR(EIO) : 0;
}

constexpr PresenterApi kFakePresenter = {
    .name = "fake",
    .load_libraries = load_libraries,
    .free_libraries = free_libraries,
    .open = open_presenter,
    .close = close_presenter,
    .draw = draw,
    .present = present,
    .present_unfinished = present_unfinished,
    .finish_present = finish_present,
    .resize_back_buffer = resize_back_buffer,
    .lost = presenter_lost,
};

constexpr DecoderServiceApi kFakeService = {
    .name = "fake",
    .open = open_service,
    .close = close_service,
    .create_pool = create_pool,
    .add_ref_surface = add_ref_surface,
    .release_surface = release_surface,
    .add_ref_decoder = add_ref_decoder,
    .release_decoder = release_decoder,
    .choose_picture_format = choose_picture_format,
    .attach_surface = attach_surface,
    .create_download_device = create_download_device,
    .create_download_frames = create_download_frames,
    .download = download,
};

constexpr VideoDeviceApi kFakeApi = {&kFakeService, &kFakePresenter};

}  // namespace

FakeVideoDevice::FakeVideoDevice() {
  g_fake = this;
}

FakeVideoDevice::~FakeVideoDevice() {
  if (g_fake == this) g_fake = nullptr;
}

const VideoDeviceApi& FakeVideoDevice::api() const {
  return kFakeApi;
}

int FakeVideoDevice::count_calls(const std::string& prefix) const {
  return static_cast<int>(
      std::count_if(record.calls.begin(), record.calls.end(),
                    [&](const std::string& c) { return c.starts_with(prefix); }));
}

int FakeVideoDevice::call_index(const std::string& call) const {
  const auto it = std::find(record.calls.begin(), record.calls.end(), call);
  return it == record.calls.end() ? -1 : static_cast<int>(it - record.calls.begin());
}

}  // namespace qc::test
