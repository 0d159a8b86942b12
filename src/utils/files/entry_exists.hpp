#pragma once
#include <filesystem>
#include <system_error>

namespace pelmora {

// A path holding NUL names no file; the system would see only the part before it.
inline bool names_nothing(const std::filesystem::path& path) {
  return path.native().find('\0') != std::filesystem::path::string_type::npos;
}

// True when any file-system entry (file, folder, followed link) is at the path;
// a failed test counts as absent.
inline bool entry_exists(const std::filesystem::path& path) {
  if (names_nothing(path)) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

// True when an entry of any kind is at the path itself, a link counted as the link
// (a broken link exists); a failed test counts as absent.
inline bool any_entry_at(const std::filesystem::path& path) {
  if (names_nothing(path)) return false;
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace pelmora
