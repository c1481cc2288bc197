#include "video_encode/gpu_vendor.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/linux/pci_display_adapters.h"
#include "video_encode/vendor_encoder.h"

namespace qc {

bool description_has_prefix(const char* description, const char* prefix) {
  if (!description || !prefix || !*description || !*prefix) return false;
  const size_t prefix_length = std::strlen(prefix);
  if (std::strlen(description) < prefix_length) return false;
  return std::memcmp(description, prefix, prefix_length) == 0;
}

int gpu_vendor_of_description(const char* description) {
  if (description_has_prefix(description, "AMD")) return kGpuVendorAmd;
  if (description_has_prefix(description, "NVIDIA")) return kGpuVendorNvidia;
  if (description_has_prefix(description, "Intel")) return kGpuVendorIntel;
  if (description_has_prefix(description, "Microsoft")) return kGpuVendorMicrosoft;
  return kGpuVendorOther;
}

int32_t list_gpu_vendors(const std::string& sysfs_root, int32_t* vendor_codes) {
  const auto adapters = list_display_adapters(sysfs_root);
  if (!adapters) return -1;
  int32_t count = 0;
  for (const DisplayAdapter& adapter : *adapters) {
    if (count == INT32_MAX) break;
    // A description is read as at most 127 characters, like a fixed-size
    // adapter record.
    char description[128] = {};
    std::memcpy(description, adapter.description.data(),
                std::min(adapter.description.size(), sizeof description - 1));
    if (vendor_codes) vendor_codes[count] = gpu_vendor_of_description(description);
    ++count;
  }
  return count;
}

}  // namespace qc
