// Classifies graphics adapters by the vendor name that begins their
// description, and lists the machine's adapters as GpuVendor codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qc {

// True exactly when both strings are non-empty and the description begins
// with the prefix, byte for byte (case-sensitive).
bool description_has_prefix(const char* description, const char* prefix);

// The GpuVendor code of a description: the prefixes "AMD", "NVIDIA",
// "Intel" and "Microsoft" are tried in that order; none gives 0.
int gpu_vendor_of_description(const char* description);

// Writes the GpuVendor code of each description, in order, and returns the
// count. Each description is read as at most 127 characters, like a
// fixed-size adapter record. A null array only counts.
int32_t write_gpu_vendors(const std::vector<std::string>& descriptions, int32_t* vendor_codes);

// As write_gpu_vendors for a listing; -1 (nothing written) without one.
int32_t gpu_vendors_of(const std::optional<std::vector<std::string>>& descriptions,
                       int32_t* vendor_codes);

// The machine's display adapters as GpuVendor codes, in the platform's
// order: one code per adapter is written and the count returned; -1
// (nothing written) when no listing can be made. A null array only counts.
int32_t list_gpu_vendors(int32_t* vendor_codes);

}  // namespace qc
