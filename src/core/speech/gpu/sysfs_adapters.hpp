#pragma once
// The display adapters the kernel lists: /sys/class/drm/card<N>/device, each a
// PCI device with vendor and device ids, its driver and, for drivers that
// report it (amdgpu), its video memory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/speech/gpu/pci_ids.hpp"

namespace pelmora::core::speech::gpu {

struct SysfsAdapter {
  std::string card;  // "card0"
  PciId id;
  std::string driver;  // empty when no driver is bound
  std::optional<std::uint64_t> vram_bytes;
};

// In card number order; devices that are not display controllers or whose ids
// cannot be read are left out. An absent tree lists nothing.
std::vector<SysfsAdapter> list_sysfs_adapters(const std::filesystem::path& sysfs_root);

// An adapter as a listing names it, with its memory in MiB when known.
struct NamedAdapter {
  std::string name;
  std::optional<std::uint64_t> memory_mb;
};

// The adapters under GpuListingSettings' sysfs root, named from its PCI id list;
// each card logged at DEBUG with its ids and driver.
std::vector<NamedAdapter> named_sysfs_adapters();

}  // namespace pelmora::core::speech::gpu
