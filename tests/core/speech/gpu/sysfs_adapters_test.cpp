/*
 * Checks the second source of adapters, the sysfs tree used when wmic is not on the search path.
 * Card directories supply numeric PCI ids, the id list turns these into names, and from the names
 * on the adapters go through the same classification, duplicate removal and nvidia-smi queries as
 * listed ones. Some tests run full detection on a fake tree; others call the directory scan or the
 * name lookup directly.
 */
#include "core/speech/gpu/sysfs_adapters.hpp"

#include <gtest/gtest.h>

#include "core/speech/gpu/adapter_listing.hpp"
#include "core/speech/gpu/gpu_detection.hpp"
#include "core/speech/gpu/gpu_report.hpp"
#include "core/speech/gpu/pci_ids.hpp"
#include "support/fake_sysfs.hpp"
#include "support/scripts.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"

namespace pelmora::core::speech::gpu {
namespace {

using testing::CannedTools;
using testing::FakeSysfs;
using testing::TempHome;

// Vendor name and device name joined by a space. The marketing name in brackets is what lets the
// generation be recognised, here "RTX 3060" for Ampere.
const std::string kNvidia = "NVIDIA Corporation GA106 [GeForce RTX 3060 Lite Hash Rate]";
const std::string kAmd = "Advanced Micro Devices, Inc. [AMD/ATI] Navi 23 [Radeon RX 6600/6600 XT/6600M]";
const std::string kIntel = "Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]";

// The absence of a wmic script is what sends detection to sysfs; a test that adds one switches the
// source.
class SysfsListing : public ::testing::Test {
 protected:
  TempHome home;
  CannedTools tools{home.dir() / "tools"};  // no wmic on the search path
  FakeSysfs sysfs{home.dir() / "sys"};

  void three_adapters() {
    sysfs.add({"card0", "0x10de", "0x2504", "0x030000", "nvidia", std::nullopt});
    // The last value is video memory in bytes: 8589934592 / 1048576 = 8192 MB.
    sysfs.add({"card1", "0x1002", "0x73ff", "0x030000", "amdgpu", "8589934592"});
    sysfs.add({"card2", "0x8086", "0x3e92", "0x030000", "i915", std::nullopt});
    // Connectors, render nodes and the version entry sit beside the cards and must not be counted
    // as adapters.
    for (const char* other : {"card0-HDMI-A-1", "card1-DP-2", "renderD128", "version"}) sysfs.add_entry(other);
  }
};

TEST_F(SysfsListing, NvidiaAmdAndIntelBecomeTheSameRecordsAsTheListingTool) {
  three_adapters();
  tools.add("nvidia-smi", {{"--query-gpu=driver_version", "551.23\n", 0}, {"--query-gpu=cuda_version", "12.4\n", 0}});
  auto detection = detect_and_recommend_gpu();
  ASSERT_EQ(detection.devices.size(), 3u);
  // Names for the three devices without copying them. The size check above has to come first,
  // since the elements are accessed unchecked.
  const auto& [nvidia, amd, intel] = std::tie(detection.devices[0], detection.devices[1], detection.devices[2]);
  EXPECT_EQ(nvidia.name, kNvidia);
  EXPECT_EQ(nvidia.vendor, GpuVendor::Nvidia);
  EXPECT_EQ(nvidia.architecture, GpuArchitecture::Ampere);
  EXPECT_FALSE(nvidia.memory_mb);  // the NVIDIA driver reports none in sysfs
  EXPECT_EQ(nvidia.driver_version, "551.23");
  EXPECT_EQ(nvidia.cuda_version, "12.4");
  // The comma in this vendor name survives, unlike in the CSV listing, where a comma ends the
  // name.
  EXPECT_EQ(amd.name, kAmd);
  EXPECT_EQ(amd.vendor, GpuVendor::Amd);
  EXPECT_EQ(amd.memory_mb, 8192u);
  EXPECT_TRUE(amd.is_discrete);
  EXPECT_FALSE(amd.architecture || amd.cuda_version);
  EXPECT_EQ(intel.name, kIntel);
  EXPECT_EQ(intel.vendor, GpuVendor::Intel);
  EXPECT_FALSE(intel.is_discrete || intel.memory_mb || intel.architecture);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(detection.devices[static_cast<std::size_t>(i)].device_id, i);
    EXPECT_TRUE(detection.devices[static_cast<std::size_t>(i)].available);
  }
  EXPECT_EQ(detection.recommended_device, 0u);
  EXPECT_TRUE(detection.gpu_available);
  EXPECT_FALSE(detection.fallback_reason);
  EXPECT_EQ(gpu_report_text(amd), "GPU: " + kAmd + "\n厂商: Amd\n显存: 8192 MB\n");
  EXPECT_EQ(gpu_report_text(intel), "GPU: " + kIntel + "\n厂商: Intel\n");
}

// Cards are ordered by number, so card10 comes after card2 although it sorts before it as text.
// Classes 0x030000 and 0x038000 are accepted and 0x020000 is not; a missing class does not exclude
// a card. Vendor and device ids must both be readable with their 0x prefix.
TEST_F(SysfsListing, OnlyDisplayControllersWithReadableIdsInCardOrder) {
  sysfs.add({"card10", "0x8086", "0x3e92", "0x030000", "i915", std::nullopt});
  sysfs.add({"card2", "0x1002", "0x73ff", "0x038000", "", "0"});                 // no driver bound, no memory reported
  sysfs.add({"card3", "0x10de", "0x2504", "0x020000", "nvidia", std::nullopt});  // a network controller
  sysfs.add({"card4", "0x10de", "", "0x030000", "nvidia", std::nullopt});        // unreadable device id
  sysfs.add({"card5", "10de", "0x2504", "0x030000", "nvidia", std::nullopt});    // not in sysfs' hex form
  sysfs.add({"card6", "0x10de", "0x2504", "", "nouveau", "junk"});               // no class file
  auto adapters = list_sysfs_adapters(home.dir() / "sys");
  std::vector<std::string> cards;
  // An unbound driver is an empty string, which leaves the trailing space in the expected "card2
  // ".
  for (const auto& a : adapters) cards.push_back(a.card + " " + a.driver);
  EXPECT_EQ(cards, (std::vector<std::string>{"card2 ", "card6 nouveau", "card10 i915"}));
  // A reported size of 0 and the unreadable "junk" both end up as no memory value.
  EXPECT_FALSE(adapters[0].vram_bytes);
  EXPECT_FALSE(adapters[1].vram_bytes);
  // A missing tree is an empty result and not an error.
  EXPECT_TRUE(list_sysfs_adapters(home.dir() / "absent").empty());
}

// Equal ids give equal names, and duplicates are dropped by name, so identical cards cannot be
// told apart in the result.
TEST_F(SysfsListing, TwoCardsOfOneModelAreOneAdapterAsInTheListing) {
  sysfs.add({"card0", "0x10de", "0x2684", "0x030000", "nvidia", std::nullopt});
  sysfs.add({"card1", "0x10de", "0x2684", "0x030000", "nvidia", std::nullopt});
  auto devices = detect_gpus();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "NVIDIA Corporation AD102 [GeForce RTX 4090]");
  EXPECT_EQ(devices[0].architecture, GpuArchitecture::AdaLovelace);
}

// The fallback depends on wmic being absent, not on its success: once it is found, its failure
// means no adapters even though the tree holds three.
TEST_F(SysfsListing, AFailingListingToolIsNotReplacedBySysfs) {
  three_adapters();
  tools.add("wmic", {{std::nullopt, "", 1}});
  EXPECT_TRUE(detect_gpus().empty());
}

// Device ids are looked up within their vendor: 2504 names different hardware under 10de and 8086.
// An unknown device keeps the vendor name and shows its id as four hex digits; an unknown vendor
// shows both ids. Results follow the order of the request.
TEST(PciIdList, NamesAsLspciShowsThem) {
  const auto list = std::filesystem::path(PELMORA_FIXTURES_DIR) / "gpu" / "pci.ids";
  EXPECT_EQ(pci_adapter_names(
                list, {{0x10de, 0x2504}, {0x8086, 0x2504}, {0x10de, 0x2d04}, {0x1234, 0x5678}, {0x1002, 0x73ff}}),
            (std::vector<std::string>{kNvidia, "Intel Corporation PXI-2504 Signal Interrogator",
                                      "NVIDIA Corporation Device 2d04", "Device 1234:5678", kAmd}));
  // Without the list file each request still gets an answer, built from its ids.
  EXPECT_EQ(pci_adapter_names(list.parent_path() / "absent.ids", {{0x10de, 0x2504}}),
            std::vector<std::string>{"Device 10de:2504"});
  EXPECT_TRUE(pci_adapter_names(list, {}).empty());
}

}  // namespace
}  // namespace pelmora::core::speech::gpu
