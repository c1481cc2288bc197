/*
 * Wraps the Direct3D 9 and DXVA2 calls needed for hardware video decoding and presentation in
 * plain functions over opaque handles, gathered in one table. The usual path loads a library,
 * finds its entry point, creates the Direct3D object and device, gives the device to a device
 * manager and gets the decoder service through a device handle. That service lists formats and
 * configurations and creates surfaces and decoders. Handles to COM objects are the interface
 * pointers themselves, so each reference received must be released by its holder. Drawing and
 * presentation go to an additional swap chain when one is attached to the implicit back buffer.
 */
#include "platform/windows/d3d9_calls.h"

#include <d3d9.h>
#include <dxva2api.h>
#include <objbase.h>

#include <new>

#include "platform/opaque_handles.h"

namespace qc::windows {
namespace {

// Guids are reinterpreted in place, both single ones and whole lists from the decoder service, so
// the two types must have the same size.
static_assert(sizeof(VideoGuid) == sizeof(GUID));
// DecoderConfig is the platform's 100-byte configuration record. mingw-w64's
// DXVA2_ConfigPictureDecode declares ConfigMinRenderTargetBuffCount as UINT
// (104 bytes), so lists of records are never indexed through that type.
static_assert(sizeof(VideoDeviceHandle) == sizeof(HANDLE));

// IID_IDirectXVideoDecoderService, kept here so that nothing links dxva2.
const GUID kDecoderServiceIid = {
    0xfc51a551, 0xd5e7, 0x11d9, {0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02}};

// A loaded module with the entry point looked up last. There is room for one, so each lookup
// replaces the one before.
struct Library {
  HMODULE module = nullptr;
  FARPROC entry = nullptr;
};

using Direct3DCreate9Function = IDirect3D9*(WINAPI*)(UINT);
using CreateDeviceManagerFunction = HRESULT(WINAPI*)(UINT*, IDirect3DDeviceManager9**);

using platform::as;
using platform::handle;
// The cast is unchecked: Function must be the type of the entry point last found in this library.
// A null entry stays null, which the callers test before calling.
template <typename Function>
Function entry_as(VideoLibrary* library) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(as<Library>(library)->entry));
}
// Refers to the caller's bytes without copying, so the result is valid only as long as the
// argument.
const GUID& guid_of(const VideoGuid& guid) {
  return reinterpret_cast<const GUID&>(guid);
}
RECT rect_of(const VideoRect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

// ---- Libraries ----

VideoLibrary* load_library(VideoLibraryName name) {
  const wchar_t* file = name == VideoLibraryName::kDirect3D9 ? L"d3d9.dll" : L"dxva2.dll";
  HMODULE module = LoadLibraryW(file);
  if (!module) return nullptr;
  // If the record cannot be allocated, the module is let go again, so a failed load leaves nothing
  // behind.
  auto* library = new (std::nothrow) Library{module, nullptr};
  if (!library) FreeLibrary(module);
  return handle<VideoLibrary>(library);
}

// Drops one load count of the module. Entry points and objects that came from it must no longer be
// used if that was the last one.
void free_library(VideoLibrary* library) {
  Library* l = as<Library>(library);
  FreeLibrary(l->module);
  delete l;
}

bool find_entry_point(VideoLibrary* library, VideoEntryPoint entry_point) {
  Library* l = as<Library>(library);
  // Stored even when the lookup fails: null then overwrites an earlier entry, and the create
  // functions refuse to run instead of calling the wrong function.
  l->entry = GetProcAddress(l->module, entry_point == VideoEntryPoint::kDirect3DCreate9
                                           ? "Direct3DCreate9"
                                           : "DXVA2CreateDirect3DDeviceManager9");
  return l->entry != nullptr;
}

// Frees the lists from get_decoder_guids, get_render_targets and get_decoder_configs, which DXVA2
// allocates with the COM task allocator; delete or free would be the wrong heap.
void free_task_memory(void* memory) {
  CoTaskMemFree(memory);
}

// ---- The Direct3D object and its device ----

VideoDirect3D* create_direct3d(VideoLibrary* library, uint32_t sdk_version) {
  // Expects find_entry_point to have selected Direct3DCreate9 on this library beforehand.
  auto create = entry_as<Direct3DCreate9Function>(library);
  return create ? handle<VideoDirect3D>(create(sdk_version)) : nullptr;
}

void release_direct3d(VideoDirect3D* direct3d) {
  as<IDirect3D9>(direct3d)->Release();
}

bool get_adapter_display_mode(VideoDirect3D* direct3d, uint32_t adapter, DisplayMode* mode) {
  D3DDISPLAYMODE m{};
  if (FAILED(as<IDirect3D9>(direct3d)->GetAdapterDisplayMode(adapter, &m))) return false;
  *mode = {m.Width, m.Height, m.RefreshRate, static_cast<uint32_t>(m.Format)};
  return true;
}

bool get_device_caps(VideoDirect3D* direct3d, uint32_t adapter, uint32_t* device_caps) {
  D3DCAPS9 caps{};
  // Asks about the hardware device type, the same one create_device uses, so the answer applies to
  // the device made later.
  if (FAILED(as<IDirect3D9>(direct3d)->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps))) {
    return false;
  }
  *device_caps = caps.DevCaps;
  return true;
}

DeviceCreateResult create_device(VideoDirect3D* direct3d, uint32_t adapter, uint64_t focus_window,
                                 uint32_t behaviour_flags, PresentParameters* parameters,
                                 VideoDevice** device) {
  // Works on a zeroed local structure; the caller's parameters change only if the device is made.
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = parameters->back_buffer_width;
  p.BackBufferHeight = parameters->back_buffer_height;
  p.BackBufferFormat = static_cast<D3DFORMAT>(parameters->back_buffer_format);
  p.BackBufferCount = parameters->back_buffer_count;
  p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(parameters->multisample_type);
  p.MultiSampleQuality = parameters->multisample_quality;
  p.SwapEffect = static_cast<D3DSWAPEFFECT>(parameters->swap_effect);
  p.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(parameters->window));
  p.Windowed = parameters->windowed;
  p.EnableAutoDepthStencil = parameters->enable_auto_depth_stencil;
  p.AutoDepthStencilFormat = static_cast<D3DFORMAT>(parameters->auto_depth_stencil_format);
  p.Flags = parameters->flags;
  p.FullScreen_RefreshRateInHz = parameters->fullscreen_refresh_rate;
  p.PresentationInterval = parameters->presentation_interval;
  // Stays null on failure, and is tested together with the result below.
  IDirect3DDevice9* made = nullptr;
  const HRESULT result = as<IDirect3D9>(direct3d)->CreateDevice(
      adapter, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(static_cast<uintptr_t>(focus_window)),
      behaviour_flags, &p, &made);
  if (SUCCEEDED(result) && made) {
    // Direct3D fills in what was left to it (a zero back-buffer size, say).
    parameters->back_buffer_width = p.BackBufferWidth;
    // With a requested size of 0x0 in a 1280x720 window, the caller reads back 1280 and 720 here.
    parameters->back_buffer_height = p.BackBufferHeight;
    parameters->back_buffer_format = static_cast<uint32_t>(p.BackBufferFormat);
    parameters->back_buffer_count = p.BackBufferCount;
    *device = handle<VideoDevice>(made);
    return DeviceCreateResult::kOk;
  }
  // A success code without a device also gets here and ends as kOtherError.
  switch (result) {
    case D3DERR_OUTOFVIDEOMEMORY:
      return DeviceCreateResult::kOutOfVideoMemory;
    case D3DERR_NOTAVAILABLE:
      return DeviceCreateResult::kNotAvailable;
    case D3DERR_DEVICELOST:
      return DeviceCreateResult::kDeviceLost;
    default:
      return DeviceCreateResult::kOtherError;
  }
}

// Gives up this reference only; the device lives on while another object, such as a device
// manager, still holds one.
void release_device(VideoDevice* device) {
  as<IDirect3DDevice9>(device)->Release();
}

// ---- The device manager and the decoder service ----

bool create_device_manager(VideoLibrary* library, uint32_t* reset_token,
                           VideoDeviceManager** manager) {
  // The library must have the device manager function as its latest entry; a Direct3DCreate9 entry
  // would be called with the wrong signature.
  auto create = entry_as<CreateDeviceManagerFunction>(library);
  if (!create) return false;
  // The token identifies this manager to reset_device, so the caller has to keep it with the
  // manager.
  UINT token = 0;
  IDirect3DDeviceManager9* made = nullptr;
  if (FAILED(create(&token, &made)) || !made) return false;
  *reset_token = token;
  *manager = handle<VideoDeviceManager>(made);
  return true;
}

void release_device_manager(VideoDeviceManager* manager) {
  as<IDirect3DDeviceManager9>(manager)->Release();
}

// Hands the device to the manager. This has to succeed once before open_device_handle can, since a
// manager without a device refuses to open handles.
bool reset_device(VideoDeviceManager* manager, VideoDevice* device, uint32_t reset_token) {
  return SUCCEEDED(
      as<IDirect3DDeviceManager9>(manager)->ResetDevice(as<IDirect3DDevice9>(device), reset_token));
}

bool open_device_handle(VideoDeviceManager* manager, VideoDeviceHandle* device_handle) {
  // The caller's handle is written only on success, and is then to be closed with
  // close_device_handle on the same manager.
  HANDLE h = nullptr;
  if (FAILED(as<IDirect3DDeviceManager9>(manager)->OpenDeviceHandle(&h))) return false;
  *device_handle = reinterpret_cast<VideoDeviceHandle>(h);
  return true;
}

void close_device_handle(VideoDeviceManager* manager, VideoDeviceHandle device_handle) {
  as<IDirect3DDeviceManager9>(manager)->CloseDeviceHandle(reinterpret_cast<HANDLE>(device_handle));
}

bool get_decoder_service(VideoDeviceManager* manager, VideoDeviceHandle device_handle,
                         VideoDecoderService** service) {
  // GetVideoService returns the interface named by the IID as an untyped pointer. It is already a
  // decoder service pointer, so the opaque type can be put on it directly.
  void* made = nullptr;
  if (FAILED(as<IDirect3DDeviceManager9>(manager)->GetVideoService(
          reinterpret_cast<HANDLE>(device_handle), kDecoderServiceIid, &made)) ||
      !made) {
    return false;
  }
  *service = static_cast<VideoDecoderService*>(made);
  return true;
}

void release_decoder_service(VideoDecoderService* service) {
  as<IDirectXVideoDecoderService>(service)->Release();
}

// ---- What the decoder service offers ----

bool get_decoder_guids(VideoDecoderService* service, uint32_t* count, VideoGuid** guids) {
  // Count and list reach the caller only on success. The list then belongs to the caller, who
  // frees it with free_task_memory.
  UINT n = 0;
  GUID* list = nullptr;
  if (FAILED(as<IDirectXVideoDecoderService>(service)->GetDecoderDeviceGuids(&n, &list))) {
    return false;
  }
  *count = n;
  *guids = reinterpret_cast<VideoGuid*>(list);
  return true;
}

bool get_render_targets(VideoDecoderService* service, const VideoGuid& guid, uint32_t* count,
                        uint32_t** formats) {
  UINT n = 0;
  // D3DFORMAT is a 32-bit enumeration, so the list can be handed on as uint32_t values without
  // converting each element.
  D3DFORMAT* list = nullptr;
  if (FAILED(as<IDirectXVideoDecoderService>(service)->GetDecoderRenderTargets(guid_of(guid), &n,
                                                                               &list))) {
    return false;
  }
  *count = n;
  *formats = reinterpret_cast<uint32_t*>(list);
  return true;
}

// Describes the video by size and format only. The remaining fields, among them sample format and
// frame rates, stay zero, and both the configuration query and the decoder creation use this same
// description.
DXVA2_VideoDesc video_desc_of(const VideoDesc& desc) {
  DXVA2_VideoDesc d{};
  d.SampleWidth = desc.sample_width;
  d.SampleHeight = desc.sample_height;
  d.Format = static_cast<D3DFORMAT>(desc.format);
  return d;
}

bool get_decoder_configs(VideoDecoderService* service, const VideoGuid& guid, const VideoDesc& desc,
                         uint32_t* count, DecoderConfig** configs) {
  const DXVA2_VideoDesc d = video_desc_of(desc);
  UINT n = 0;
  // Typed as the 100-byte record so that callers step correctly: the third record starts at byte
  // 200, where 104-byte elements would put it at 208.
  DecoderConfig* list = nullptr;
  if (FAILED(as<IDirectXVideoDecoderService>(service)->GetDecoderConfigurations(
          guid_of(guid), &d, nullptr, &n, reinterpret_cast<DXVA2_ConfigPictureDecode**>(&list)))) {
    return false;
  }
  *count = n;
  *configs = list;
  return true;
}

// ---- Surfaces and the decoder object ----

bool create_surfaces(VideoDecoderService* service, uint32_t width, uint32_t height,
                     uint32_t back_buffers, uint32_t format, VideoSurface** surfaces) {
  // CreateSurface makes one surface more than the back buffer count: with back_buffers at 7 it
  // writes 8 pointers, and the array must have room for them all. Each carries a reference to be
  // dropped with release_surface. Being in the default pool, they must all be gone before the
  // device could be reset.
  return SUCCEEDED(as<IDirectXVideoDecoderService>(service)->CreateSurface(
      width, height, back_buffers, static_cast<D3DFORMAT>(format), D3DPOOL_DEFAULT, 0,
      DXVA2_VideoDecoderRenderTarget, reinterpret_cast<IDirect3DSurface9**>(surfaces), nullptr));
}

// Each call needs a matching release_surface.
void add_ref_surface(VideoSurface* surface) {
  as<IDirect3DSurface9>(surface)->AddRef();
}

void release_surface(VideoSurface* surface) {
  as<IDirect3DSurface9>(surface)->Release();
}

bool create_decoder(VideoDecoderService* service, const VideoGuid& guid, const VideoDesc& desc,
                    const DecoderConfig& config, VideoSurface** surfaces, uint32_t count,
                    VideoDecoderObject** decoder) {
  const DXVA2_VideoDesc d = video_desc_of(desc);
  // A local copy lets the record be cast to the DXVA2 type without casting away the caller's
  // const.
  DecoderConfig record = config;
  // A success code that leaves this null is still reported as failure, so a true result always
  // comes with a decoder.
  IDirectXVideoDecoder* made = nullptr;
  if (FAILED(as<IDirectXVideoDecoderService>(service)->CreateVideoDecoder(
          guid_of(guid), &d, reinterpret_cast<DXVA2_ConfigPictureDecode*>(&record),
          reinterpret_cast<IDirect3DSurface9**>(surfaces), count, &made)) ||
      !made) {
    return false;
  }
  *decoder = handle<VideoDecoderObject>(made);
  return true;
}

// Lets a second holder keep the decoder; balanced by release_decoder.
void add_ref_decoder(VideoDecoderObject* decoder) {
  as<IDirectXVideoDecoder>(decoder)->AddRef();
}

void release_decoder(VideoDecoderObject* decoder) {
  as<IDirectXVideoDecoder>(decoder)->Release();
}

// ---- Presentation ----

// A windowed device's back buffer keeps the size it was made with unless the
// device is reset, which the decoder service's surfaces forbid. A picture
// larger than it gets an additional swap chain of its own size on the same
// window instead, kept as private data of the implicit back buffer (so it
// goes with the device); the calls below draw into and present that one.
const GUID kResizedChainGuid = {
    0x6c1e7f52, 0x3a4b, 0x4d8e, {0x9b, 0x21, 0x5e, 0x0c, 0x7a, 0x44, 0xd3, 0x19}};

// Returns a new reference that the caller must release, or null. This is the buffer the device was
// created with, whether or not an additional chain exists.
IDirect3DSurface9* implicit_back_buffer(IDirect3DDevice9* device) {
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) return nullptr;
  return surface;
}

// A new reference to the additional swap chain, or null.
IDirect3DSwapChain9* resized_chain(IDirect3DDevice9* device) {
  IDirect3DSurface9* implicit = implicit_back_buffer(device);
  if (!implicit) return nullptr;
  IUnknown* chain = nullptr;
  // The private data is a single interface pointer, so the size is that of the pointer and not of
  // the object behind it.
  DWORD size = sizeof chain;
  // For data stored as an interface, GetPrivateData adds a reference before returning it, which is
  // why callers release the chain. With nothing stored under the guid it fails, and they fall back
  // to the implicit chain.
  const HRESULT result = implicit->GetPrivateData(kResizedChainGuid, &chain, &size);
  implicit->Release();
  return SUCCEEDED(result) ? static_cast<IDirect3DSwapChain9*>(chain) : nullptr;
}

// Returns a new reference to the buffer that present will show. If the additional chain exists but
// cannot give its buffer, the result is null and not the implicit buffer, which would not be the
// one presented.
IDirect3DSurface9* current_back_buffer(IDirect3DDevice9* device) {
  IDirect3DSwapChain9* chain = resized_chain(device);
  if (!chain) return implicit_back_buffer(device);
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) surface = nullptr;
  // The surface has its own reference, so the chain can be let go first.
  chain->Release();
  return surface;
}

void clear(VideoDevice* device, uint32_t argb) {
  IDirect3DDevice9* d = as<IDirect3DDevice9>(device);
  IDirect3DSwapChain9* chain = resized_chain(d);
  if (!chain) {
    // Clear fills the device's current render target. Creating an additional chain does not change
    // that target, so the chain's buffer is filled by ColorFill below instead.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 0.0f, 0);
    return;
  }
  // The chain was needed only to choose the path; current_back_buffer looks it up again.
  chain->Release();
  if (IDirect3DSurface9* surface = current_back_buffer(d)) {
    d->ColorFill(surface, nullptr, argb);
    surface->Release();
  }
}

void begin_scene(VideoDevice* device) {
  as<IDirect3DDevice9>(device)->BeginScene();
}

void end_scene(VideoDevice* device) {
  as<IDirect3DDevice9>(device)->EndScene();
}

// The caller owns the returned reference and gives it back with release_surface; the result may be
// null.
VideoSurface* get_back_buffer(VideoDevice* device) {
  return handle<VideoSurface>(current_back_buffer(as<IDirect3DDevice9>(device)));
}

bool stretch(VideoDevice* device, VideoSurface* source, const VideoRect& source_rect,
             VideoSurface* destination) {
  // Only this part of the source is read, and the null destination rectangle means the whole
  // target. A 1920x1080 rectangle of a 1920x1088 decoder surface leaves out the 8 padding rows,
  // and linear filtering scales the rest.
  const RECT r = rect_of(source_rect);
  return SUCCEEDED(as<IDirect3DDevice9>(device)->StretchRect(as<IDirect3DSurface9>(source), &r,
                                                             as<IDirect3DSurface9>(destination),
                                                             nullptr, D3DTEXF_LINEAR));
}

// Shows the whole back buffer, scaled into the destination rectangle of the window's client area.
// The chain is chosen as in current_back_buffer, so what was drawn is what appears.
bool present(VideoDevice* device, const VideoRect& destination) {
  const RECT r = rect_of(destination);
  IDirect3DDevice9* d = as<IDirect3DDevice9>(device);
  IDirect3DSwapChain9* chain = resized_chain(d);
  if (!chain) return SUCCEEDED(d->Present(nullptr, &r, nullptr, nullptr));
  const HRESULT result = chain->Present(nullptr, &r, nullptr, nullptr, 0);
  chain->Release();
  return SUCCEEDED(result);
}

// Makes later drawing and presentation use a back buffer of the given size. On a device made at
// 1280x720, asking for 1920x1080 attaches an additional chain, and asking for 1280x720 again
// removes it. Surfaces from get_back_buffer should be released and fetched anew afterwards, since
// they belong to the earlier buffer.
bool resize_back_buffer(VideoDevice* device, uint32_t width, uint32_t height) {
  IDirect3DDevice9* d = as<IDirect3DDevice9>(device);
  IDirect3DSwapChain9* implicit_chain = nullptr;
  if (FAILED(d->GetSwapChain(0, &implicit_chain))) return false;
  // The implicit chain's own parameters serve as the template, so the window, format and swap
  // effect carry over and only the size differs.
  D3DPRESENT_PARAMETERS p{};
  const HRESULT got = implicit_chain->GetPresentParameters(&p);
  implicit_chain->Release();
  if (FAILED(got)) return false;
  IDirect3DSurface9* implicit = implicit_back_buffer(d);
  if (!implicit) return false;
  bool done = false;
  // Compared with the device's original size, not the additional chain's: asking twice for the
  // same other size builds a new chain each time.
  if (p.BackBufferWidth == width && p.BackBufferHeight == height) {
    // Back to the device's own size: the additional chain goes.
    implicit->FreePrivateData(kResizedChainGuid);
    done = true;
  } else {
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    // If creation fails, the private data is untouched and the previous chain stays in use. On
    // success, storing under the same guid replaces the old chain and drops the reference held on
    // it.
    IDirect3DSwapChain9* made = nullptr;
    if (SUCCEEDED(d->CreateAdditionalSwapChain(&p, &made)) && made) {
      // The private data holds its own reference to the chain.
      done = SUCCEEDED(
          implicit->SetPrivateData(kResizedChainGuid, made, sizeof(IUnknown*), D3DSPD_IUNKNOWN));
      // Released whether or not storing worked: a stored chain lives on through the private data,
      // an unstored one is destroyed here.
      made->Release();
    }
  }
  implicit->Release();
  return done;
}

// A lost Direct3D 9 device comes back by itself (a mode switch, a locked
// session) and its calls never wait for the display: presentation failures
// stay ignored, as ever.
bool device_lost(VideoDevice*) {
  return false;
}

}  // namespace

// The table is built on the first call and shared by all callers for the life of the process.
// Designated initializers must follow the order in which D3d9Calls declares its members, so a new
// call goes in the same place in both.
const D3d9Calls& real_d3d9_calls() {
  static const D3d9Calls calls = {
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
  return calls;
}

}  // namespace qc::windows
