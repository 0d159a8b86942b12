#pragma once
// Adapter names from the PCI id list (Debian's pci.ids: a vendor line "10de  NVIDIA
// Corporation", its device lines indented by one tab "\t2504  GA106 [...]").
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::core::speech::gpu {

struct PciId {
  std::uint16_t vendor = 0;
  std::uint16_t device = 0;
};

// One name per id, in order, as lspci shows it: "<vendor> <device>". A device the
// list lacks reads "<vendor> Device 2d04"; an unknown vendor "Device 1234:5678".
// A missing or unreadable list names every id that last way.
std::vector<std::string> pci_adapter_names(const std::filesystem::path& id_list, const std::vector<PciId>& ids);

}  // namespace pelmora::core::speech::gpu
