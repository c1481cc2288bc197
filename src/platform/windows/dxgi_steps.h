// The DXGI and Direct3D 11 calls that desktop duplication walks, one step
// each, so that the walk (dxgi_desktop_duplication.cpp) can be driven by a
// test double that fails any step:
//   factory -> adapters, numbered from 0 -> their outputs, numbered from 0;
//   a device made on an adapter -> a duplication of one of its outputs;
//   per frame: acquire the desktop image (or time out), view it as a texture,
//   copy it into a staging texture (made once, by the device), map the
//   staging surface for reading, release the frame; the mapped rows stay
//   readable until the surface is unmapped.
// Every object a step hands out is released by its own release step,
// exactly once and never with null. An object does not depend on the one
// that handed it out: the factory, adapters and outputs may all be released
// once the duplication exists. A staging surface is released before its
// staging texture, a frame's resource and texture before release_frame.
// No step throws; each reports failure by its status.
#pragma once

#include <cstdint>

#include "platform/desktop_duplication.h"

namespace qc::windows {

enum class StepStatus {
  ok,
  not_found,     // an enumeration index past the last adapter or output
  wait_timeout,  // no new desktop image within the time-out
  access_lost,   // the duplication is no longer valid (mode change, desktop switch)
  failed,        // any other failure
};

struct TextureSize {
  int32_t width = 0, height = 0;
};

// A mapped staging surface: the first row and the bytes from one row to the
// next. Pixels are 4 bytes, B, G, R, A.
struct StagingMap {
  const uint8_t* bits = nullptr;
  int32_t row_pitch = 0;
};

// Opaque objects; the real steps and a test double each give them their own
// meaning.
struct DuplicationFactory;
struct DuplicationAdapter;
struct DuplicationOutput;
struct DuplicationDevice;
struct OutputDuplication;
struct DesktopResource;
struct DesktopTexture;
struct StagingTexture;
struct StagingSurface;

struct DxgiSteps {
  // Passed to create_factory; everything else reaches the steps' state
  // through the objects.
  void* context;

  // Listing.
  StepStatus (*create_factory)(void* context, DuplicationFactory** factory);
  void (*release_factory)(DuplicationFactory* factory);
  // not_found past the last adapter.
  StepStatus (*enum_adapter)(DuplicationFactory* factory, int32_t index,
                             DuplicationAdapter** adapter);
  // Reads the adapter's description; only its success matters.
  StepStatus (*read_adapter_description)(DuplicationAdapter* adapter);
  void (*release_adapter)(DuplicationAdapter* adapter);
  // not_found past the adapter's last output.
  StepStatus (*enum_output)(DuplicationAdapter* adapter, int32_t index, DuplicationOutput** output);
  StepStatus (*read_output_desktop_rect)(DuplicationOutput* output, platform::DesktopRect* rect);
  void (*release_output)(DuplicationOutput* output);

  // One attempt at a device (and its immediate context) on the adapter.
  StepStatus (*create_device)(DuplicationAdapter* adapter, DuplicationDevice** device);
  // Asks the device for the adapter it runs on; only its success matters.
  StepStatus (*query_device_adapter)(DuplicationDevice* device);
  void (*release_device)(DuplicationDevice* device);

  // Duplicates the output (its duplication interface is asked for first).
  StepStatus (*duplicate_output)(DuplicationOutput* output, DuplicationDevice* device,
                                 OutputDuplication** duplication);
  void (*release_duplication)(OutputDuplication* duplication);

  // Waits up to timeout_ms for a desktop image newer than the last one
  // acquired; ok holds a frame until release_frame. wait_timeout when there is
  // none, access_lost once the duplication is no longer valid.
  StepStatus (*acquire_next_frame)(OutputDuplication* duplication, int32_t timeout_ms,
                                   DesktopResource** resource);
  void (*release_frame)(OutputDuplication* duplication);
  void (*release_desktop_resource)(DesktopResource* resource);
  // The acquired image as a texture, with its size.
  StepStatus (*query_desktop_texture)(DesktopResource* resource, DesktopTexture** texture,
                                      TextureSize* size);
  void (*release_desktop_texture)(DesktopTexture* texture);
  // A CPU-readable B, G, R, A texture of the given size.
  StepStatus (*create_staging_texture)(DuplicationDevice* device, TextureSize size,
                                       StagingTexture** staging);
  void (*release_staging_texture)(StagingTexture* staging);
  // Queues the copy of the whole desktop texture into the staging texture;
  // mapping waits for it.
  void (*copy_to_staging)(DuplicationDevice* device, DesktopTexture* source,
                          StagingTexture* staging);
  StepStatus (*query_staging_surface)(StagingTexture* staging, StagingSurface** surface);
  void (*release_staging_surface)(StagingSurface* surface);
  StepStatus (*map_staging_surface)(StagingSurface* surface, StagingMap* image);
  void (*unmap_staging_surface)(StagingSurface* surface);
};

// The steps over the real DXGI and Direct3D 11: each object is the COM
// interface it names (the device also holds its immediate context); each
// release step releases one reference.
const DxgiSteps& dxgi_com_steps();

}  // namespace qc::windows
