// GetCpuList on DXGI. Under wine, where CI runs it, DXGI lists one adapter
// whose description wine makes up from the OpenGL renderer; on Windows the
// machine's own adapters.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "platform/windows/dxgi_adapters.h"
#include "quelmo_codecs.h"
#include "video_encode/gpu_vendor.h"

namespace {

bool under_wine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST(DxgiAdapterListing, ExportReportsEachAdaptersVendor) {
  const auto descriptions = qc::windows::list_adapter_descriptions();
  ASSERT_TRUE(descriptions.has_value());
  ASSERT_GE(descriptions->size(), 1u);
  std::vector<int32_t> codes(descriptions->size() + 1, -5);
  ASSERT_EQ(GetCpuList(codes.data()), static_cast<int32_t>(descriptions->size()));
  for (size_t i = 0; i < descriptions->size(); ++i) {
    SCOPED_TRACE((*descriptions)[i]);
    EXPECT_FALSE((*descriptions)[i].empty());
    EXPECT_EQ(codes[i], qc::gpu_vendor_of_description((*descriptions)[i].c_str()));
  }
  EXPECT_EQ(codes.back(), -5);
  EXPECT_EQ(GetCpuList(nullptr), static_cast<int32_t>(descriptions->size()));
  if (under_wine()) {
    // wine 8 presents its OpenGL renderer on Xvfb as an NVIDIA card.
    EXPECT_EQ(descriptions->size(), 1u);
    EXPECT_EQ(codes[0], 2) << (*descriptions)[0];
  }
}

}  // namespace
