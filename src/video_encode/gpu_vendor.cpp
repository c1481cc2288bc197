/*
 * Turns adapter descriptions into vendor codes. A listing passes through a fixed-size copy of each
 * text, then a chain of prefix tests whose first match decides the code. The codes keep the order
 * of the listing.
 */
#include "video_encode/gpu_vendor.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/platform.h"
#include "video_encode/vendor_encoder.h"

namespace qc {

bool description_has_prefix(const char* description, const char* prefix) {
  // Empty strings are refused first, since a zero-length comparison would match everything.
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

int32_t write_gpu_vendors(const std::vector<std::string>& descriptions, int32_t* vendor_codes) {
  int32_t count = 0;
  for (const std::string& text : descriptions) {
    if (count == INT32_MAX) break;
    // A 200-character description is cut to its first 127 bytes, which still holds the prefixes
    // tested for.
    char description[128] = {};
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the last byte stays 0
    std::memcpy(description, text.data(), std::min(text.size(), sizeof description - 1));
    if (vendor_codes) vendor_codes[count] = gpu_vendor_of_description(description);
    ++count;
  }
  return count;
}

int32_t gpu_vendors_of(const std::optional<std::vector<std::string>>& descriptions,
                       int32_t* vendor_codes) {
  // An empty listing gives 0, which keeps it distinct from the -1 of a missing one.
  return descriptions ? write_gpu_vendors(*descriptions, vendor_codes) : -1;
}

int32_t list_gpu_vendors(int32_t* vendor_codes) {
  return gpu_vendors_of(platform::display_adapter_descriptions(), vendor_codes);
}

}  // namespace qc
