/*
 * Implements the Direct3D 9 and DXVA2 call table with functions that consult a script and write to
 * a record, both held by the one FakeD3d9 alive. The presenter and decoder service tables are
 * copies of the Windows ones with a few entries replaced, so the rest of their code runs over
 * these calls. Handles are counted objects cast to the handle types, which lets a test check that
 * each was released. Since the calls are plain functions without a context, a FakeD3d9 must exist
 * while they run.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/fake_d3d9_calls.h"
#include "support/fake_objects.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "platform/windows/d3d9_presenter.h"
#include "platform/windows/dxva2_decoder_service.h"

namespace qc::test {

namespace {

// Set by the FakeD3d9 constructor and read without a null check by record() and script().
FakeD3d9* g_fake = nullptr;

enum class Kind {
  kLibraryD3d9,
  kLibraryDxva2,
  kDirect3D,
  kDevice,
  kManager,
  kService,
  kSurface,
  kDecoder
};

using Object = FakeObject<Kind>;

FakeD3d9Record& record() {
  return g_fake->record;
}
const FakeD3d9Script& script() {
  return g_fake->script;
}
// An empty failing_step equals no step, so nothing fails. A step that is set fails on every call,
// not just the first.
bool fails(FakeD3d9Step step) {
  return script().failing_step == step;
}
void log_call(const std::string& call) {
  record().calls.push_back(call);
}

// Points into the current record, so the counts change in the fake alive at the time of the make
// or release.
FakeObjectCounts counts() {
  return {&record().live_objects, &record().live_devices, &record().most_live_devices};
}

template <typename Handle>
Handle* make(Kind kind) {
  return make_fake_object<Handle>(kind, Kind::kDevice, counts());
}

template <typename Handle>
void release(Handle* handle) {
  release_fake_object(handle, Kind::kDevice, counts());
}

// Stands in for a list allocated by the system: the caller owns it and must hand it to
// free_task_memory, which lowers the count raised here. An empty list still allocates room for one
// element.
template <typename T>
T* task_copy(const std::vector<T>& items) {
  auto* out = static_cast<T*>(av_malloc(std::max<size_t>(1, items.size()) * sizeof(T)));
  std::copy(items.begin(), items.end(), out);
  ++record().task_memory_live;
  return out;
}

VideoLibrary* load_library(VideoLibraryName name) {
  const bool d3d9 = name == VideoLibraryName::kDirect3D9;
  log_call(d3d9 ? "load d3d9" : "load dxva2");
  if (fails(d3d9 ? FakeD3d9Step::kLoadDirect3D9 : FakeD3d9Step::kLoadDxva2)) return nullptr;
  return make<VideoLibrary>(d3d9 ? Kind::kLibraryD3d9 : Kind::kLibraryDxva2);
}

void free_library(VideoLibrary* library) {
  // The kind is read before release, while the handle is still held.
  const bool d3d9 = reinterpret_cast<Object*>(library)->kind == Kind::kLibraryD3d9;
  log_call(d3d9 ? "free d3d9" : "free dxva2");
  release(library);
}

bool find_entry_point(VideoLibrary*, VideoEntryPoint entry) {
  const bool create9 = entry == VideoEntryPoint::kDirect3DCreate9;
  log_call(create9 ? "find Direct3DCreate9" : "find DXVA2CreateDirect3DDeviceManager9");
  return !fails(create9 ? FakeD3d9Step::kFindDirect3DCreate9
                        : FakeD3d9Step::kFindCreateDeviceManager);
}

void free_task_memory(void* memory) {
  log_call("free task memory");
  // A null pointer is logged but not counted, so task_memory_live stays balanced when a caller
  // frees nothing.
  if (memory) --record().task_memory_live;
  av_free(memory);
}

VideoDirect3D* create_direct3d(VideoLibrary*, uint32_t sdk_version) {
  log_call("create direct3d " + std::to_string(sdk_version));
  return fails(FakeD3d9Step::kCreateDirect3D) ? nullptr : make<VideoDirect3D>(Kind::kDirect3D);
}

void release_direct3d(VideoDirect3D* direct3d) {
  log_call("release direct3d");
  release(direct3d);
}

bool get_adapter_display_mode(VideoDirect3D*, uint32_t, DisplayMode* mode) {
  log_call("get display mode");
  *mode = DisplayMode{1920, 1080, 60, script().display_format};
  return true;
}

bool get_device_caps(VideoDirect3D*, uint32_t adapter, uint32_t* caps) {
  log_call("get device caps " + std::to_string(adapter));
  if (fails(FakeD3d9Step::kGetDeviceCaps)) return false;
  *caps = script().device_caps;
  return true;
}

// The request is recorded before the scripted failure is checked, so devices_created counts failed
// attempts too, while live_devices follows only devices really made. On failure the device output
// is left untouched.
DeviceCreateResult create_device(VideoDirect3D*, uint32_t adapter, uint64_t window, uint32_t flags,
                                 PresentParameters* parameters, VideoDevice** device) {
  log_call("create device " + std::to_string(adapter));
  ++record().devices_created;
  record().behaviour_flags = flags;
  record().focus_window = window;
  record().parameters = *parameters;
  if (fails(FakeD3d9Step::kCreateDevice)) return script().device_failure;
  *device = make<VideoDevice>(Kind::kDevice);
  return DeviceCreateResult::kOk;
}

void release_device(VideoDevice* device) {
  log_call("release device");
  release(device);
}

bool create_device_manager(VideoLibrary*, uint32_t* token, VideoDeviceManager** manager) {
  log_call("create device manager");
  if (fails(FakeD3d9Step::kCreateDeviceManager)) return false;
  *token = 77;
  *manager = make<VideoDeviceManager>(Kind::kManager);
  return true;
}

void release_device_manager(VideoDeviceManager* manager) {
  log_call("release device manager");
  release(manager);
}

bool reset_device(VideoDeviceManager*, VideoDevice*, uint32_t token) {
  // The token is part of the logged text, so a test can see that the 77 given out by
  // create_device_manager came back as "reset device 77".
  log_call("reset device " + std::to_string(token));
  return !fails(FakeD3d9Step::kResetDevice);
}

bool open_device_handle(VideoDeviceManager*, VideoDeviceHandle* handle) {
  log_call("open device handle");
  if (fails(FakeD3d9Step::kOpenDeviceHandle)) return false;
  *handle = 5;
  return true;
}

void close_device_handle(VideoDeviceManager*, VideoDeviceHandle handle) {
  // Handles are plain numbers outside the live counts; a test checks the closing by its text,
  // "close device handle 5".
  log_call("close device handle " + std::to_string(handle));
}

bool get_decoder_service(VideoDeviceManager*, VideoDeviceHandle, VideoDecoderService** service) {
  log_call("get decoder service");
  if (fails(FakeD3d9Step::kGetDecoderService)) return false;
  *service = make<VideoDecoderService>(Kind::kService);
  return true;
}

void release_decoder_service(VideoDecoderService* service) {
  log_call("release decoder service");
  release(service);
}

// A scripted failure returns before the list is allocated, so the caller then has nothing to free.
bool get_decoder_guids(VideoDecoderService*, uint32_t* count, VideoGuid** guids) {
  log_call("get decoder guids");
  if (fails(FakeD3d9Step::kGetDecoderGuids)) return false;
  *count = static_cast<uint32_t>(script().guids.size());
  *guids = task_copy(script().guids);
  return true;
}

// Takes the first entry for the device. An entry with no formats succeeds with a count of 0 and a
// list that must still be freed; a device with no entry fails without allocating.
bool get_render_targets(VideoDecoderService*, const VideoGuid& guid, uint32_t* count,
                        uint32_t** formats) {
  log_call("get render targets");
  for (const auto& [device, list] : script().render_targets) {
    if (device == guid) {
      *count = static_cast<uint32_t>(list.size());
      *formats = task_copy(list);
      return true;
    }
  }
  return false;
}

bool get_decoder_configs(VideoDecoderService*, const VideoGuid&, const VideoDesc& desc,
                         uint32_t* count, DecoderConfig** configs) {
  log_call("get decoder configs");
  // Kept even when the query then fails, so a test can see what was asked for.
  record().config_desc = desc;
  if (fails(FakeD3d9Step::kGetDecoderConfigs)) return false;
  *count = static_cast<uint32_t>(script().configs.size());
  *configs = task_copy(script().configs);
  return true;
}

bool create_surfaces(VideoDecoderService*, uint32_t width, uint32_t height, uint32_t back_buffers,
                     uint32_t, VideoSurface** surfaces) {
  log_call("create surfaces");
  record().surface_width = width;
  record().surface_height = height;
  record().surface_back_buffers = back_buffers;
  if (fails(FakeD3d9Step::kCreateSurfaces)) return false;
  // One surface more than back_buffers is made, so a value of 3 fills surfaces[0] to surfaces[3]
  // and the caller's array needs room for 4.
  for (uint32_t i = 0; i <= back_buffers; ++i) surfaces[i] = make<VideoSurface>(Kind::kSurface);
  return true;
}

// Raises the object's own reference count; live_objects stays as it is, since no new object is
// made. Like the release below, it leaves no entry in the call log.
void add_ref_surface(VideoSurface* surface) {
  ++reinterpret_cast<Object*>(surface)->references;
}
void release_surface(VideoSurface* surface) {
  release(surface);
}

bool create_decoder(VideoDecoderService*, const VideoGuid& guid, const VideoDesc&,
                    const DecoderConfig& config, VideoSurface**, uint32_t count,
                    VideoDecoderObject** decoder) {
  // The chosen device, configuration and surface count are recorded before the failure check, so
  // they can be examined after a failed creation as well.
  log_call("create decoder");
  record().decoder_guid = guid;
  record().decoder_config = config;
  record().decoder_surface_count = count;
  if (fails(FakeD3d9Step::kCreateDecoder)) return false;
  *decoder = make<VideoDecoderObject>(Kind::kDecoder);
  return true;
}

void add_ref_decoder(VideoDecoderObject* decoder) {
  ++reinterpret_cast<Object*>(decoder)->references;
}
void release_decoder(VideoDecoderObject* decoder) {
  release(decoder);
}

void clear(VideoDevice*, uint32_t argb) {
  char text[32];
  std::snprintf(text, sizeof text, "clear %08X", argb);
  log_call(text);
}
void begin_scene(VideoDevice*) {
  log_call("begin scene");
}
void end_scene(VideoDevice*) {
  log_call("end scene");
}

// Each call makes a new counted surface instead of returning a shared one, so the caller has to
// release every one it gets or live_objects stays above zero.
VideoSurface* get_back_buffer(VideoDevice*) {
  log_call("get back buffer");
  return make<VideoSurface>(Kind::kSurface);
}

// Source and rectangle are recorded even when the step fails. Only the pointer is stored, with no
// reference taken, so a test should compare it and not use it as a live surface.
bool stretch(VideoDevice*, VideoSurface* source, const VideoRect& rect, VideoSurface*) {
  log_call("stretch");
  record().stretch_sources.push_back(rect);
  record().stretched_surfaces.push_back(source);
  return !fails(FakeD3d9Step::kStretch);
}

bool present(VideoDevice*, const VideoRect& rect) {
  log_call("present");
  record().presents.push_back(rect);
  // Runs after the present has been recorded, so the callback already sees this one in the record.
  if (script().on_present) script().on_present();
  return true;
}

bool resize_back_buffer(VideoDevice*, uint32_t width, uint32_t height) {
  log_call("resize back buffer");
  record().back_buffer_sizes.emplace_back(width, height);
  return !fails(FakeD3d9Step::kResizeBackBuffer);
}

// Leaves no log entry, so the number of times the caller polls does not shift the recorded call
// order.
bool device_lost(VideoDevice*) {
  return fails(FakeD3d9Step::kDeviceLost);
}

// The 8 zeroed bytes only give the caller a real AVBufferRef to own and unreference; they hold no
// device context and are not part of live_objects.
int create_download_device(AVBufferRef** device) {
  log_call("create download device");
  if (fails(FakeD3d9Step::kCreateDownloadDevice)) return AVERROR(ENOSYS);
  *device = av_buffer_allocz(8);
  return 0;
}

int create_download_frames(AVBufferRef*, int, int, AVBufferRef** frames) {
  log_call("create download frames");
  if (fails(FakeD3d9Step::kCreateDownloadFrames)) return AVERROR(ENOSYS);
  *frames = av_buffer_allocz(8);
  return 0;
}

// Copies no pixels: success leaves the destination frame as the caller set it up.
int download(AVBufferRef*, AVFrame*, AVFrame*) {
  log_call("download");
  return fails(FakeD3d9Step::kDownload) ? AVERROR(EIO) : 0;
}

// Designated initializers must follow the order in which D3d9Calls declares its members, so a new
// entry has to go in its matching place.
constexpr D3d9Calls kFakeCalls = {
    .load_library = load_library,
    .free_library = free_library,
    .find_entry_point = find_entry_point,
    .free_task_memory = free_task_memory,
    .create_direct3d = create_direct3d,
    .release_direct3d = release_direct3d,
    .get_adapter_display_mode = get_adapter_display_mode,
    .get_device_caps = get_device_caps,
    .create_device = create_device,
    .release_device = release_device,
    .create_device_manager = create_device_manager,
    .release_device_manager = release_device_manager,
    .reset_device = reset_device,
    .open_device_handle = open_device_handle,
    .close_device_handle = close_device_handle,
    .get_decoder_service = get_decoder_service,
    .release_decoder_service = release_decoder_service,
    .get_decoder_guids = get_decoder_guids,
    .get_render_targets = get_render_targets,
    .get_decoder_configs = get_decoder_configs,
    .create_surfaces = create_surfaces,
    .add_ref_surface = add_ref_surface,
    .release_surface = release_surface,
    .create_decoder = create_decoder,
    .add_ref_decoder = add_ref_decoder,
    .release_decoder = release_decoder,
    .clear = clear,
    .begin_scene = begin_scene,
    .end_scene = end_scene,
    .get_back_buffer = get_back_buffer,
    .stretch = stretch,
    .present = present,
    .resize_back_buffer = resize_back_buffer,
    .device_lost = device_lost,
};

// Only library loading is replaced. It hands kFakeCalls to load_libraries_with, and the other
// entries stay those of the Windows presenter.
const PresenterApi kFakePresenter = [] {
  PresenterApi api = d3d9_presenter();
  api.load_libraries = [](VideoLibraries** libraries) {
    return load_libraries_with(kFakeCalls, libraries);
  };
  return api;
}();

// Reference counting must be replaced together with the calls above, because the surfaces and
// decoders are fake objects. The download entries are replaced too, so that no real device is
// opened.
const DecoderServiceApi kFakeService = [] {
  DecoderServiceApi api = dxva2_decoder_service();
  api.add_ref_surface = add_ref_surface;
  api.release_surface = release_surface;
  api.add_ref_decoder = add_ref_decoder;
  api.release_decoder = release_decoder;
  api.create_download_device = create_download_device;
  api.create_download_frames = create_download_frames;
  api.download = download;
  return api;
}();

const VideoDeviceApi kFakeApi = {&kFakeService, &kFakePresenter};

}  // namespace

DecoderConfig make_config(uint32_t bitstream_raw, bool encrypted) {
  DecoderConfig config;
  config.bitstream_raw = bitstream_raw;
  // When encrypted is true, the field keeps the value a default DecoderConfig gives it.
  if (!encrypted) config.bitstream_encryption = kNoEncryptGuid;
  return config;
}

// Takes over as the current fake, then fills in a script with which every step succeeds; a test
// changes script before making the calls.
FakeD3d9::FakeD3d9() {
  g_fake = this;
  script.guids = {kModeH264E, kModeHevcMain};
  script.render_targets = {{kModeH264E, {kFormatNv12}}, {kModeHevcMain, {kFormatNv12}}};
  script.configs = {make_config(1, false)};
}

FakeD3d9::~FakeD3d9() {
  // If a later fake has already taken over, it stays current.
  if (g_fake == this) g_fake = nullptr;
}

const D3d9Calls& FakeD3d9::calls() const {
  return kFakeCalls;
}

const VideoDeviceApi& FakeD3d9::api() const {
  return kFakeApi;
}

// Matches by prefix, so "create device" counts "create device 0" and also "create device manager".
int FakeD3d9::count_calls(const std::string& prefix) const {
  return static_cast<int>(
      std::count_if(record.calls.begin(), record.calls.end(),
                    [&](const std::string& c) { return c.starts_with(prefix); }));
}

// Needs the whole text, numbers included: "create device 0" is found where "create device" is not.
int FakeD3d9::call_index(const std::string& call) const {
  const auto it = std::find(record.calls.begin(), record.calls.end(), call);
  return it == record.calls.end() ? -1 : static_cast<int>(it - record.calls.begin());
}

}  // namespace qc::test
