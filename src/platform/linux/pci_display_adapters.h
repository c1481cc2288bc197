// The machine's graphics adapters as the kernel lists them: PCI devices of
// the display class (0x03xxxx) under <sysfs root>/bus/pci/devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qc {

struct DisplayAdapter {
  std::string pci_address;  // e.g. "0000:01:00.0"
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  uint32_t class_code = 0;  // 24-bit class, subclass, programming interface
  std::string description;  // begins with the vendor's name, e.g. "NVIDIA 3D controller ..."
};

// Display adapters in PCI address order (stable from call to call). The
// root is "/sys" on a real machine; tests pass a small fixture tree. Returns
// nothing when no sysfs is found at the root; a sysfs without a PCI bus has
// no adapters. Devices whose class cannot be read are skipped.
std::optional<std::vector<DisplayAdapter>> list_display_adapters(const std::string& sysfs_root);

// The descriptions of the adapters list_display_adapters finds, in its
// order; nothing when it finds no sysfs.
std::optional<std::vector<std::string>> sysfs_adapter_descriptions(const std::string& sysfs_root);

// The description of an adapter: the vendor's name as the platform writes it
// ("NVIDIA", "Intel", "AMD", "Microsoft", ...), the kind of display
// controller and the PCI ids.
std::string display_adapter_description(uint32_t vendor_id, uint32_t device_id,
                                        uint32_t class_code);

}  // namespace qc
