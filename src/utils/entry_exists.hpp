#pragma once
#include <filesystem>
#include <system_error>

namespace pelmora {

// True when any file-system entry (file, folder, followed link) is at the path;
// a failed test counts as absent.
inline bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

}  // namespace pelmora
