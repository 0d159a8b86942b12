#pragma once
// A made-up kernel device tree of display adapters, with the small PCI id list
// of tests/fixtures/gpu; the installed GPU listing settings point GPU detection at both while it lives.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/speech/gpu/gpu_listing_settings.hpp"

namespace pelmora::testing {

class FakeSysfs {
 public:
  explicit FakeSysfs(const std::filesystem::path& dir);  // an empty tree: no adapter
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  struct Card {
    std::string name;  // "card0"
    std::string vendor = "0x10de";
    std::string device = "0x2504";
    std::string pci_class = "0x030000";  // empty: no class file
    std::string driver;                  // empty: no driver bound
    std::optional<std::string> vram_total;
  };
  void add(const Card& card);
  // Any other entry of /sys/class/drm (connectors, render nodes).
  void add_entry(const std::string& name);

 private:
  std::filesystem::path root_;
  core::speech::gpu::GpuListingSettings previous_;
};

}  // namespace pelmora::testing
