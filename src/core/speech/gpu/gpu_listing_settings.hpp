#pragma once
// Where GPU detection reads when the system's adapter listing tool is missing.
#include <filesystem>

namespace pelmora::core::speech::gpu {

struct GpuListingSettings {
  // The kernel's device tree and the PCI id list that names its adapters.
  std::filesystem::path sysfs_root = "/sys";
  std::filesystem::path pci_ids = "/usr/share/misc/pci.ids";
};

}  // namespace pelmora::core::speech::gpu
