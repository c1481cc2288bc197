/*
 * Classifies the descriptions from the Windows adapter listing, returning -1 when there is no
 * listing.
 */
#include "platform/windows/dxgi_adapters.h"
#include "video_encode/gpu_vendor.h"

namespace qc {

int32_t list_gpu_vendors(int32_t* vendor_codes) {
  const auto descriptions = windows::list_adapter_descriptions();
  if (!descriptions) return -1;
  return write_gpu_vendors(*descriptions, vendor_codes);
}

}  // namespace qc
