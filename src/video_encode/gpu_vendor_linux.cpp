/*
 * Classifies the display adapters listed under a given sysfs root through the shared writer; a
 * missing listing gives -1, an empty one gives 0.
 */
#include "platform/linux/pci_display_adapters.h"
#include "video_encode/gpu_vendor.h"

namespace qc {

int32_t list_gpu_vendors(const std::string& sysfs_root, int32_t* vendor_codes) {
  const auto adapters = list_display_adapters(sysfs_root);
  if (!adapters) return -1;
  std::vector<std::string> descriptions;
  descriptions.reserve(adapters->size());
  for (const DisplayAdapter& adapter : *adapters) descriptions.push_back(adapter.description);
  return write_gpu_vendors(descriptions, vendor_codes);
}

}  // namespace qc
