// Classifies graphics adapters by the vendor name that begins their
// description, and lists the machine's adapters as GpuVendor codes.
#pragma once

#include <cstdint>
#include <string>

namespace qc {

// True exactly when both strings are non-empty and the description begins
// with the prefix, byte for byte (case-sensitive).
bool description_has_prefix(const char* description, const char* prefix);

// The GpuVendor code of a description: the prefixes "AMD", "NVIDIA",
// "Intel" and "Microsoft" are tried in that order; none gives 0.
int gpu_vendor_of_description(const char* description);

// Writes one GpuVendor code per display adapter found under sysfs_root, in
// the listing's order, and returns the count; -1 (nothing written) when no
// listing can be made. A null array only counts.
int32_t list_gpu_vendors(const std::string& sysfs_root, int32_t* vendor_codes);

}  // namespace qc
