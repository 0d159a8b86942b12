/*
 * Finds display adapters by reading the kernel's sysfs tree, with no outside tool. Card
 * directories are collected and sorted by number, each one's attributes are read and checked, and
 * the surviving ids are then named together from the PCI id list. Missing files or directories
 * lead to empty values or skipped cards, not to errors.
 */
#include "core/speech/gpu/sysfs_adapters.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>

#include "core/speech/gpu/gpu_listing_settings.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/text/decimal_text.hpp"
#include "utils/text/text.hpp"

namespace pelmora::core::speech::gpu {
namespace fs = std::filesystem;
namespace {

// sysfs attributes are one short line.
std::string attribute(const fs::path& file) {
  // A missing file reads zero bytes and gives an empty string; anything past 64 bytes is cut off.
  std::ifstream in(file, std::ios::binary);
  char buffer[64];
  in.read(buffer, sizeof buffer);
  return std::string(trim_unicode(std::string_view(buffer, static_cast<std::size_t>(in.gcount()))));
}

// "0x10de" -> 0x10de; nothing for anything else.
std::optional<std::uint32_t> hex_attribute(const fs::path& file) {
  std::string text = attribute(file);
  if (text.size() < 3 || text.compare(0, 2, "0x") != 0) return std::nullopt;
  std::uint32_t value = 0;
  // from_chars does not accept a "0x" prefix in base 16, so parsing starts after it.
  auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// card<digits> only: connectors ("card0-HDMI-A-1") and render nodes are not adapters.
std::optional<unsigned long> card_number(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 4, "card") != 0) return std::nullopt;
  auto number = unsigned_from_text(std::string_view(name).substr(4), std::numeric_limits<unsigned>::max());
  // The plus sign is refused here so that "card+1" is no card, whatever the number parser makes of
  // it.
  if (!number || name[4] == '+') return std::nullopt;
  return static_cast<unsigned long>(*number);
}

std::optional<SysfsAdapter> adapter_of(const std::string& card, const fs::path& device) {
  auto vendor = hex_attribute(device / "vendor");
  auto id = hex_attribute(device / "device");
  // hex_attribute allows 32 bits while PciId holds 16, so larger values are rejected before the
  // casts below could truncate them.
  if (!vendor || !id || *vendor > 0xffff || *id > 0xffff) return std::nullopt;
  // Display controllers are PCI class 0x03 (VGA 0x0300, 3D 0x0302, other 0x0380).
  if (auto pci_class = hex_attribute(device / "class"); pci_class && (*pci_class >> 16) != 0x03) return std::nullopt;
  SysfsAdapter adapter;
  adapter.card = card;
  adapter.id = PciId{static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*id)};
  std::error_code ec;
  // "driver" is a symbolic link, and the last part of its target is the driver's name. Without the
  // link the name stays empty.
  auto driver = fs::read_symlink(device / "driver", ec);
  if (!ec) adapter.driver = driver.filename().string();
  auto vram = unsigned_from_text(attribute(device / "mem_info_vram_total"), std::numeric_limits<std::uint64_t>::max());
  // Zero counts as unknown, the same as a missing attribute.
  if (vram && *vram > 0) adapter.vram_bytes = vram;
  return adapter;
}

}  // namespace

std::vector<SysfsAdapter> list_sysfs_adapters(const fs::path& sysfs_root) {
  std::vector<std::pair<unsigned long, std::string>> cards;
  std::error_code ec;
  // The error_code overloads keep a missing or failing directory from throwing; the loop just ends
  // with the cards found so far.
  for (fs::directory_iterator it(sysfs_root / "class" / "drm", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (auto number = card_number(name)) cards.emplace_back(*number, name);
  }
  // Directory order is unspecified, and sorting by number puts card2 before card10, which sorting
  // by name would not.
  std::sort(cards.begin(), cards.end());
  std::vector<SysfsAdapter> adapters;
  for (const auto& [number, card] : cards)
    if (auto adapter = adapter_of(card, sysfs_root / "class" / "drm" / card / "device")) adapters.push_back(*adapter);
  return adapters;
}

std::vector<NamedAdapter> named_sysfs_adapters() {
  auto listing = current_settings<GpuListingSettings>();
  auto adapters = list_sysfs_adapters(listing->sysfs_root);
  std::vector<PciId> ids;
  // Ids go in adapter order, and one name comes back for each, so names[i] belongs to adapters[i]
  // below.
  for (const auto& adapter : adapters) ids.push_back(adapter.id);
  auto names = pci_adapter_names(listing->pci_ids, ids);
  std::vector<NamedAdapter> named;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const auto& a = adapters[i];
    log::debug("sysfs 显示适配器 {}: {:04x}:{:04x}, 驱动: {}, 名称: {}", a.card, a.id.vendor, a.id.device,
               a.driver.empty() ? "无" : a.driver, names[i]);
    // Shifting by 20 turns bytes into whole MiB, rounding down: 8589934592 becomes 8192.
    named.push_back({names[i], a.vram_bytes ? std::optional<std::uint64_t>(*a.vram_bytes >> 20) : std::nullopt});
  }
  return named;
}

}  // namespace pelmora::core::speech::gpu
