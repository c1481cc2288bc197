// GetCpuList's sysfs layer on small fixture trees, and the export on this
// machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/pci_display_adapters.h"
#include "quelmo_codecs.h"
#include "video_encode/gpu_vendor.h"

namespace {

// Checks the path from a sysfs tree to vendor codes: PCI devices become description strings, and
// gpu_vendors_of turns each string into a code in the caller's array and returns the count. The
// fixture trees fix the expected codes and order, and a missing tree checks the failure result.
// The last test compares the GetCpuList export with the same calls made on /sys. Arrays start
// filled with -5, which no expected code uses, so untouched slots show.
std::string fixture(const char* name) {
  return std::string(QC_SOURCE_DIR) + "/tests/video_encode/sysfs_fixtures/" + name;
}

TEST(AdapterDescription, BeginsWithTheVendorsName) {
  struct Case {
    uint32_t vendor, device, class_code;
    const char* description;
  };
  // The class code picks the words after the vendor: 0x030200 gives "3D controller", 0x038000
  // "Display controller". IDs are padded to four hex digits, so device 0x0001 prints as 0001.
  const Case cases[] = {
      {0x10de, 0x20b0, 0x030200, "NVIDIA 3D controller [10de:20b0]"},
      {0x8086, 0x3e92, 0x030000, "Intel VGA compatible controller [8086:3e92]"},
      {0x1002, 0x73bf, 0x030000, "AMD VGA compatible controller [1002:73bf]"},
      {0x1414, 0x5353, 0x030000, "Microsoft VGA compatible controller [1414:5353]"},
      {0xabcd, 0x0001, 0x038000, "PCI vendor abcd Display controller [abcd:0001]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qc::display_adapter_description(c.vendor, c.device, c.class_code), c.description);
  }
}

TEST(AdapterListing, FixtureTrees) {
  struct Case {
    const char* tree;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"zero", {}},
      {"no_pci", {}},
      {"one", {2}},
      {"two", {2, 1}},  // symlinked like the real sysfs
      {"mixed", {3, 0, 4, 0}},
  };
  for (const auto& c : cases) {
    // A tree needs fewer than 8 adapters here, because the slot after the last code is read below.
    std::vector<int32_t> codes(8, -5);
    const int32_t count =
        qc::gpu_vendors_of(qc::sysfs_adapter_descriptions(fixture(c.tree)), codes.data());
    ASSERT_EQ(count, static_cast<int32_t>(c.codes.size())) << c.tree;
    for (size_t i = 0; i < c.codes.size(); ++i)
      EXPECT_EQ(codes[i], c.codes[i]) << c.tree << " " << i;
    EXPECT_EQ(codes[c.codes.size()], -5) << c.tree << ": written past the adapters";
    // A null array asks for the count alone, which must match the filling call.
    EXPECT_EQ(qc::gpu_vendors_of(qc::sysfs_adapter_descriptions(fixture(c.tree)), nullptr), count)
        << c.tree;
  }
}

TEST(AdapterListing, OrderAndDescriptionsAreStable) {
  const auto adapters = qc::list_display_adapters(fixture("mixed"));
  ASSERT_TRUE(adapters);
  std::vector<std::string> addresses;
  for (const auto& a : *adapters) addresses.push_back(a.pci_address);
  // Order is by domain, then bus, then device: 0000:0a precedes 0001:00 despite its higher bus.
  EXPECT_EQ(addresses, (std::vector<std::string>{"0000:00:02.0", "0000:00:0f.0", "0000:0a:00.0",
                                                 "0001:00:00.0"}));
  EXPECT_EQ((*adapters)[2].description, "AMD VGA compatible controller [1002:73bf]");
  EXPECT_EQ((*adapters)[3].class_code, 0x038000u);
}

// -1 sets a missing tree apart from "zero" and "no_pci", which give 0.
TEST(AdapterListing, NoSysfsGivesMinusOneAndWritesNothing) {
  int32_t codes[2] = {-5, -5};
  EXPECT_EQ(qc::gpu_vendors_of(qc::sysfs_adapter_descriptions(fixture("does_not_exist")), codes),
            -1);
  EXPECT_EQ(codes[0], -5);
}

// The export lists this machine's own sysfs.
TEST(AdapterListing, ExportListsThisMachine) {
  const int32_t expected = qc::gpu_vendors_of(qc::sysfs_adapter_descriptions("/sys"), nullptr);
  std::vector<int32_t> codes(64, -5);
  EXPECT_EQ(GetCpuList(codes.data()), expected);
  EXPECT_EQ(GetCpuList(nullptr), expected);
  EXPECT_GE(expected, 0);
  for (int32_t i = 0; i < expected && i < 64; ++i) EXPECT_GE(codes[i], 0);
}

}  // namespace
