/*
 * Builds a small sysfs tree on disk and points the process's GPU listing settings at it, putting
 * the earlier settings back on destruction.
 */
#include "support/fake_sysfs.hpp"

#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::testing {
namespace fs = std::filesystem;

// `previous_` is copied before install_settings() replaces the current settings. Instances that
// overlap must end in reverse order, or an older tree's settings come back.
FakeSysfs::FakeSysfs(const fs::path& dir)
    : root_(dir), previous_(*current_settings<core::speech::gpu::GpuListingSettings>()) {
  fs::create_directories(root_ / "class" / "drm");
  core::speech::gpu::GpuListingSettings listing;
  listing.sysfs_root = root_;
  listing.pci_ids = fs::path(PELMORA_FIXTURES_DIR) / "gpu" / "pci.ids";
  install_settings(std::move(listing));
}

FakeSysfs::~FakeSysfs() { install_settings(previous_); }

// The name's text after its fourth character becomes the PCI slot digit: "card1" gives
// 0000:00:01.0. Add each name once, because creating a link that already exists throws.
void FakeSysfs::add(const Card& card) {
  // As the kernel lays it out: the card links to its PCI device, which links to its driver.
  const fs::path device = root_ / "devices" / "pci0000:00" / ("0000:00:0" + card.name.substr(4) + ".0");
  write_file(device / "vendor", card.vendor + "\n");
  write_file(device / "device", card.device + "\n");
  if (!card.pci_class.empty()) write_file(device / "class", card.pci_class + "\n");
  if (card.vram_total) write_file(device / "mem_info_vram_total", *card.vram_total + "\n");
  if (!card.driver.empty()) {
    fs::create_directories(root_ / "bus" / "pci" / "drivers" / card.driver);
    fs::create_symlink(root_ / "bus" / "pci" / "drivers" / card.driver, device / "driver");
  }
  fs::create_directories(root_ / "class" / "drm" / card.name);
  fs::create_directory_symlink(device, root_ / "class" / "drm" / card.name / "device");
}

void FakeSysfs::add_entry(const std::string& name) { fs::create_directories(root_ / "class" / "drm" / name); }

}  // namespace pelmora::testing
