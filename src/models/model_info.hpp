#pragma once
// A downloadable model's catalogue entry, shared by the speech and embedding models.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::models {

struct ModelInfo {
  std::string name;
  std::string description;
  std::vector<std::string> languages;  // display names
  std::string download_base_url;       // a file's URL is this, "/" and its name
  std::string dir_name;                // the model's own folder
  std::uint64_t size_mb = 0;           // approximate, for display
  bool is_installed = false;           // false in the catalogue; filled in by the status commands
  // The speech model's status only: whether this build recognises on a GPU.
  std::optional<bool> gpu_supported;
};

}  // namespace pelmora::models
