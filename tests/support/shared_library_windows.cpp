#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "support/shared_library.h"

namespace qc::test {

SharedLibrary::SharedLibrary(const std::string& path) : path_(path) {
  // LoadLibrary wants backslashes; build paths come with forward slashes.
  std::string native = path;
  std::replace(native.begin(), native.end(), '/', '\\');
  handle_ = LoadLibraryA(native.c_str());
  if (!handle_) error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
}

SharedLibrary::~SharedLibrary() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* SharedLibrary::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// The export directory of the loaded image: every named export, plus a
// placeholder for each export that has an ordinal only, so that those count
// as extra exports too.
std::set<std::string> SharedLibrary::exported_names() const {
  std::set<std::string> names;
  if (!handle_) return names;
  const auto* base = static_cast<const uint8_t*>(handle_);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return names;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    return names;
  }
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (entry.VirtualAddress == 0 || entry.Size == 0) return names;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* name_rvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.insert(reinterpret_cast<const char*>(base + name_rvas[i]));
  }
  for (DWORD i = exports->NumberOfNames; i < exports->NumberOfFunctions; ++i) {
    names.insert("<ordinal " + std::to_string(exports->Base + i) + ">");
  }
  return names;
}

}  // namespace qc::test
