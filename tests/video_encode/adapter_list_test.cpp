// The adapter listing: the prefix test that classifies a description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "video_encode/gpu_vendor.h"

namespace {

// Checks how description text becomes a vendor code and how a list of descriptions fills the
// caller's array. Matching is case-sensitive and looks only at the start of the text; whatever
// matches no vendor, null and empty included, gets 0.
TEST(GpuVendorPrefix, ClassifiesDescriptions) {
  struct Case {
    const char* description;
    int vendor;
  };
  const Case cases[] = {
      {"NVIDIA GeForce RTX 3080", 2},
      {"AMD Radeon RX 6800 XT", 4},
      {"Intel(R) UHD Graphics 630", 3},
      {"Intel Arc A770", 3},
      {"Microsoft Basic Render Driver", 1},
      {"nvidia geforce", 0},  // case-sensitive
      {"AM", 0},              // shorter than the prefix
      {"", 0},
      {nullptr, 0},
      {"AMDRadeon", 4},      // only the start counts
      {"Radeon by AMD", 0},  // prefix only
      {"Matrox G200eR2", 0},
      {"Red Hat VGA compatible controller [1af4:1050]", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qc::gpu_vendor_of_description(c.description), c.vendor)
        << (c.description ? c.description : "(null)");
  }
  // A null or empty second argument never matches, while text equal to the prefix does, so nothing
  // has to follow the vendor name.
  EXPECT_FALSE(qc::description_has_prefix("NVIDIA", nullptr));
  EXPECT_FALSE(qc::description_has_prefix("NVIDIA", ""));
  EXPECT_TRUE(qc::description_has_prefix("NVIDIA", "NVIDIA"));
}

// An empty description still takes a slot, as code 0, so codes[i] belongs to descriptions[i].
TEST(AdapterListing, CodesFollowTheDescriptionsInOrder) {
  const std::vector<std::string> descriptions = {"NVIDIA GeForce", "",
                                                 "Microsoft Basic Render Driver", "Intel UHD"};
  // The fifth slot must keep its -5, since four descriptions write four codes.
  std::vector<int32_t> codes(5, -5);
  EXPECT_EQ(qc::write_gpu_vendors(descriptions, codes.data()), 4);
  EXPECT_EQ(codes, (std::vector<int32_t>{2, 0, 1, 3, -5}));
  EXPECT_EQ(qc::write_gpu_vendors(descriptions, nullptr), 4);
}

}  // namespace
