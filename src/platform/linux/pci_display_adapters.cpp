#include "platform/linux/pci_display_adapters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qc {

namespace {

namespace fs = std::filesystem;

// Reads a sysfs attribute holding one hexadecimal number ("0x030000\n").
std::optional<uint32_t> read_hex_attribute(const fs::path& path) {
  std::ifstream file(path);
  std::string text;
  if (!file || !std::getline(file, text) || text.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (end == text.c_str() || value > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<uint32_t>(value);
}

const char* vendor_name(uint32_t vendor_id) {
  switch (vendor_id) {
    case 0x10de:
      return "NVIDIA";
    case 0x8086:
      return "Intel";
    case 0x1002:
    case 0x1022:
      return "AMD";
    case 0x1414:
      return "Microsoft";
    case 0x1af4:
      return "Red Hat";
    case 0x1234:
      return "QEMU";
    case 0x15ad:
      return "VMware";
    case 0x80ee:
      return "VirtualBox";
    case 0x1a03:
      return "ASPEED";
    case 0x102b:
      return "Matrox";
    default:
      return nullptr;
  }
}

const char* controller_kind(uint32_t class_code) {
  switch ((class_code >> 8) & 0xFF) {
    case 0x00:
      return "VGA compatible controller";
    case 0x01:
      return "XGA controller";
    case 0x02:
      return "3D controller";
    default:
      return "Display controller";
  }
}

}  // namespace

std::string display_adapter_description(uint32_t vendor_id, uint32_t device_id,
                                        uint32_t class_code) {
  char text[128];
  const char* vendor = vendor_name(vendor_id);
  if (vendor) {
    std::snprintf(text, sizeof text, "%s %s [%04x:%04x]", vendor, controller_kind(class_code),
                  vendor_id, device_id);
  } else {
    std::snprintf(text, sizeof text, "PCI vendor %04x %s [%04x:%04x]", vendor_id,
                  controller_kind(class_code), vendor_id, device_id);
  }
  return text;
}

std::optional<std::vector<DisplayAdapter>> list_display_adapters(const std::string& sysfs_root) {
  std::error_code error;
  const fs::path root(sysfs_root);
  if (!fs::is_directory(root / "bus", error)) return std::nullopt;

  std::vector<DisplayAdapter> adapters;
  const fs::path devices = root / "bus" / "pci" / "devices";
  if (!fs::is_directory(devices, error)) return adapters;
  for (fs::directory_iterator it(devices, error), end; !error && it != end; it.increment(error)) {
    const fs::path device = it->path();
    const auto class_code = read_hex_attribute(device / "class");
    if (!class_code || ((*class_code >> 16) & 0xFF) != 0x03) continue;
    DisplayAdapter adapter;
    adapter.pci_address = device.filename().string();
    adapter.class_code = *class_code;
    adapter.vendor_id = read_hex_attribute(device / "vendor").value_or(0);
    adapter.device_id = read_hex_attribute(device / "device").value_or(0);
    adapter.description =
        display_adapter_description(adapter.vendor_id, adapter.device_id, adapter.class_code);
    adapters.push_back(std::move(adapter));
  }
  if (error) return std::nullopt;
  // PCI addresses are fixed-width lowercase hex, so text order is bus order.
  std::sort(adapters.begin(), adapters.end(), [](const DisplayAdapter& a, const DisplayAdapter& b) {
    return a.pci_address < b.pci_address;
  });
  return adapters;
}

std::optional<std::vector<std::string>> sysfs_adapter_descriptions(const std::string& sysfs_root) {
  const auto adapters = list_display_adapters(sysfs_root);
  if (!adapters) return std::nullopt;
  std::vector<std::string> descriptions;
  descriptions.reserve(adapters->size());
  for (const DisplayAdapter& adapter : *adapters) descriptions.push_back(adapter.description);
  return descriptions;
}

}  // namespace qc
