#include <d3d11.h>
#include <dxgi1_2.h>

#include <new>

#include "platform/opaque_handles.h"
#include "platform/windows/dxgi_steps.h"

namespace qc::windows {
namespace {

StepStatus status_of(HRESULT result) {
  if (SUCCEEDED(result)) return StepStatus::ok;
  switch (result) {
    case DXGI_ERROR_NOT_FOUND:
      return StepStatus::not_found;
    case DXGI_ERROR_WAIT_TIMEOUT:
      return StepStatus::wait_timeout;
    case DXGI_ERROR_ACCESS_LOST:
      return StepStatus::access_lost;
    default:
      return StepStatus::failed;
  }
}

// The opaque platform objects are the interfaces themselves.
using platform::as;
using platform::handle;

struct Device {
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
};

StepStatus create_factory(void*, DuplicationFactory** factory) {
  IDXGIFactory1* made = nullptr;
  const HRESULT result =
      CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&made));
  if (FAILED(result) || !made) return StepStatus::failed;
  *factory = handle<DuplicationFactory>(made);
  return StepStatus::ok;
}

void release_factory(DuplicationFactory* factory) {
  as<IDXGIFactory1>(factory)->Release();
}

StepStatus enum_adapter(DuplicationFactory* factory, int32_t index, DuplicationAdapter** adapter) {
  if (index < 0) return StepStatus::not_found;
  IDXGIAdapter1* made = nullptr;
  const HRESULT result = as<IDXGIFactory1>(factory)->EnumAdapters1(static_cast<UINT>(index), &made);
  if (FAILED(result)) return status_of(result);
  *adapter = handle<DuplicationAdapter>(made);
  return StepStatus::ok;
}

StepStatus read_adapter_description(DuplicationAdapter* adapter) {
  DXGI_ADAPTER_DESC1 description{};
  return status_of(as<IDXGIAdapter1>(adapter)->GetDesc1(&description));
}

void release_adapter(DuplicationAdapter* adapter) {
  as<IDXGIAdapter1>(adapter)->Release();
}

StepStatus enum_output(DuplicationAdapter* adapter, int32_t index, DuplicationOutput** output) {
  if (index < 0) return StepStatus::not_found;
  IDXGIOutput* made = nullptr;
  const HRESULT result = as<IDXGIAdapter1>(adapter)->EnumOutputs(static_cast<UINT>(index), &made);
  if (FAILED(result)) return status_of(result);
  *output = handle<DuplicationOutput>(made);
  return StepStatus::ok;
}

StepStatus read_output_desktop_rect(DuplicationOutput* output, platform::DesktopRect* rect) {
  DXGI_OUTPUT_DESC description{};
  const HRESULT result = as<IDXGIOutput>(output)->GetDesc(&description);
  if (FAILED(result)) return StepStatus::failed;
  const RECT& r = description.DesktopCoordinates;
  *rect = {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
           static_cast<int32_t>(r.bottom)};
  return StepStatus::ok;
}

void release_output(DuplicationOutput* output) {
  as<IDXGIOutput>(output)->Release();
}

StepStatus create_device(DuplicationAdapter* adapter, DuplicationDevice** device) {
  // On a given adapter the driver type must be UNKNOWN.
  static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                             D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_1};
  auto* made = new (std::nothrow) Device;
  if (!made) return StepStatus::failed;
  const HRESULT result =
      D3D11CreateDevice(as<IDXGIAdapter1>(adapter), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels,
                        static_cast<UINT>(sizeof levels / sizeof levels[0]), D3D11_SDK_VERSION,
                        &made->device, nullptr, &made->context);
  if (FAILED(result) || !made->device || !made->context) {
    if (made->context) made->context->Release();
    if (made->device) made->device->Release();
    delete made;
    return StepStatus::failed;
  }
  *device = handle<DuplicationDevice>(made);
  return StepStatus::ok;
}

StepStatus query_device_adapter(DuplicationDevice* device) {
  IDXGIDevice* dxgi_device = nullptr;
  HRESULT result = as<Device>(device)->device->QueryInterface(
      __uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi_device));
  if (FAILED(result)) return StepStatus::failed;
  IDXGIAdapter* adapter = nullptr;
  result = dxgi_device->GetParent(__uuidof(IDXGIAdapter), reinterpret_cast<void**>(&adapter));
  dxgi_device->Release();
  if (FAILED(result)) return StepStatus::failed;
  adapter->Release();
  return StepStatus::ok;
}

void release_device(DuplicationDevice* device) {
  Device* made = as<Device>(device);
  made->context->Release();
  made->device->Release();
  delete made;
}

StepStatus duplicate_output(DuplicationOutput* output, DuplicationDevice* device,
                            OutputDuplication** duplication) {
  IDXGIOutput1* output1 = nullptr;
  HRESULT result = as<IDXGIOutput>(output)->QueryInterface(__uuidof(IDXGIOutput1),
                                                           reinterpret_cast<void**>(&output1));
  if (FAILED(result)) return StepStatus::failed;
  IDXGIOutputDuplication* made = nullptr;
  result = output1->DuplicateOutput(as<Device>(device)->device, &made);
  output1->Release();
  if (FAILED(result) || !made) return StepStatus::failed;
  *duplication = handle<OutputDuplication>(made);
  return StepStatus::ok;
}

void release_duplication(OutputDuplication* duplication) {
  as<IDXGIOutputDuplication>(duplication)->Release();
}

StepStatus acquire_next_frame(OutputDuplication* duplication, int32_t timeout_ms,
                              DesktopResource** resource) {
  DXGI_OUTDUPL_FRAME_INFO info{};
  IDXGIResource* made = nullptr;
  const HRESULT result = as<IDXGIOutputDuplication>(duplication)
                             ->AcquireNextFrame(static_cast<UINT>(timeout_ms), &info, &made);
  if (FAILED(result)) return status_of(result);
  *resource = handle<DesktopResource>(made);
  return StepStatus::ok;
}

void release_frame(OutputDuplication* duplication) {
  as<IDXGIOutputDuplication>(duplication)->ReleaseFrame();
}

void release_desktop_resource(DesktopResource* resource) {
  as<IDXGIResource>(resource)->Release();
}

StepStatus query_desktop_texture(DesktopResource* resource, DesktopTexture** texture,
                                 TextureSize* size) {
  ID3D11Texture2D* made = nullptr;
  const HRESULT result = as<IDXGIResource>(resource)->QueryInterface(
      __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&made));
  if (FAILED(result)) return StepStatus::failed;
  D3D11_TEXTURE2D_DESC description{};
  made->GetDesc(&description);
  *size = {static_cast<int32_t>(description.Width), static_cast<int32_t>(description.Height)};
  *texture = handle<DesktopTexture>(made);
  return StepStatus::ok;
}

void release_desktop_texture(DesktopTexture* texture) {
  as<ID3D11Texture2D>(texture)->Release();
}

StepStatus create_staging_texture(DuplicationDevice* device, TextureSize size,
                                  StagingTexture** staging) {
  if (size.width <= 0 || size.height <= 0) return StepStatus::failed;
  D3D11_TEXTURE2D_DESC description{};
  description.Width = static_cast<UINT>(size.width);
  description.Height = static_cast<UINT>(size.height);
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  description.SampleDesc.Count = 1;
  description.SampleDesc.Quality = 0;
  description.Usage = D3D11_USAGE_STAGING;
  description.BindFlags = 0;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  description.MiscFlags = 0;
  ID3D11Texture2D* made = nullptr;
  const HRESULT result = as<Device>(device)->device->CreateTexture2D(&description, nullptr, &made);
  if (FAILED(result) || !made) return StepStatus::failed;
  *staging = handle<StagingTexture>(made);
  return StepStatus::ok;
}

void release_staging_texture(StagingTexture* staging) {
  as<ID3D11Texture2D>(staging)->Release();
}

void copy_to_staging(DuplicationDevice* device, DesktopTexture* source, StagingTexture* staging) {
  as<Device>(device)->context->CopyResource(as<ID3D11Texture2D>(staging),
                                            as<ID3D11Texture2D>(source));
}

StepStatus query_staging_surface(StagingTexture* staging, StagingSurface** surface) {
  IDXGISurface* made = nullptr;
  const HRESULT result = as<ID3D11Texture2D>(staging)->QueryInterface(
      __uuidof(IDXGISurface), reinterpret_cast<void**>(&made));
  if (FAILED(result)) return StepStatus::failed;
  *surface = handle<StagingSurface>(made);
  return StepStatus::ok;
}

void release_staging_surface(StagingSurface* surface) {
  as<IDXGISurface>(surface)->Release();
}

StepStatus map_staging_surface(StagingSurface* surface, StagingMap* image) {
  DXGI_MAPPED_RECT mapped{};
  const HRESULT result = as<IDXGISurface>(surface)->Map(&mapped, DXGI_MAP_READ);
  if (FAILED(result)) return StepStatus::failed;
  *image = {mapped.pBits, static_cast<int32_t>(mapped.Pitch)};
  return StepStatus::ok;
}

void unmap_staging_surface(StagingSurface* surface) {
  as<IDXGISurface>(surface)->Unmap();
}

const DxgiSteps kSteps = {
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

}  // namespace

const DxgiSteps& dxgi_com_steps() {
  return kSteps;
}

}  // namespace qc::windows
