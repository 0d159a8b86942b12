/*
 * Names PCI devices from the id list in two steps. One pass over the file collects the vendor and
 * device names that the wanted ids may need; then each id is looked up in the order given. The
 * file is never held in memory whole.
 */
#include "core/speech/gpu/pci_ids.hpp"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>

#include "utils/text/text.hpp"

namespace pelmora::core::speech::gpu {
namespace {

// The list is a system file of about 1.4 MB; a far larger one is not read to its end.
constexpr std::size_t kMaxListBytes = 16 * 1024 * 1024;

// from_chars stops at the first character that is not a hex digit and accepts fewer than four, so
// both the length and the end position are checked.
std::optional<std::uint16_t> hex_id(std::string_view text) {
  std::uint16_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.size() != 4 || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "<4 hex digits>  <name>"; nothing for any other line.
std::optional<std::pair<std::uint16_t, std::string_view>> entry(std::string_view line) {
  // Seven is four digits, two blanks and at least one character of name. The returned view points
  // into the line, so the caller must copy it before reading the next one.
  if (line.size() < 7 || line.substr(4, 2) != "  ") return std::nullopt;
  auto id = hex_id(line.substr(0, 4));
  if (!id) return std::nullopt;
  return std::pair{*id, trim_unicode(line.substr(6))};
}

struct Names {
  std::map<std::uint16_t, std::string> vendors;
  std::map<std::uint32_t, std::string> devices;  // vendor << 16 | device
};

// Device ids are unique only within a vendor, hence the joint key: 10de and 2504 give 0x10de2504.
std::uint32_t key(PciId id) { return static_cast<std::uint32_t>(id.vendor) << 16 | id.device; }

Names read_wanted(const std::filesystem::path& id_list, const std::vector<PciId>& ids) {
  Names names;
  // A list that cannot be opened fails the first getline, so both maps stay empty.
  std::ifstream in(id_list, std::ios::binary);
  int vendor = -1;  // the wanted vendor whose device lines follow, or -1
  std::size_t consumed = 0;
  // The limit is tested before each line, so the line that crosses it is still read whole.
  for (std::string line; consumed < kMaxListBytes && std::getline(in, line);) {
    consumed += line.size() + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      // Cleared at every unindented line, so that indented lines below an unwanted vendor or a
      // device class are not credited to the previous vendor.
      vendor = -1;
      auto found = entry(line);
      if (!found) continue;  // the device classes at the end ("C 03  Display controller")
      for (const auto& id : ids)
        if (id.vendor == found->first) {
          vendor = found->first;
          names.vendors[found->first] = std::string(found->second);
        }
    } else if (vendor >= 0 && line.size() > 1 && line[1] != '\t') {
      auto found = entry(std::string_view(line).substr(1));
      if (found) names.devices[key({static_cast<std::uint16_t>(vendor), found->first})] = std::string(found->second);
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> pci_adapter_names(const std::filesystem::path& id_list, const std::vector<PciId>& ids) {
  const Names names = read_wanted(id_list, ids);
  std::vector<std::string> out;
  for (const auto& id : ids) {
    auto vendor = names.vendors.find(id.vendor);
    auto device = names.devices.find(key(id));
    if (vendor == names.vendors.end())
      out.push_back(fmt::format("Device {:04x}:{:04x}", id.vendor, id.device));
    else if (device == names.devices.end())
      out.push_back(fmt::format("{} Device {:04x}", vendor->second, id.device));
    else
      out.push_back(vendor->second + " " + device->second);
  }
  return out;
}

}  // namespace pelmora::core::speech::gpu
