#pragma once
// The check every path taken from outside passes before it reaches the system.
// The system reads a path only up to its first NUL, so such a path would name
// another file than the one given (and answered).
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora {

inline constexpr const char* kPathHoldsNulText = "路径中含有 NUL 字符";

inline bool path_holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// Error: kPathHoldsNulText.
inline Status<> check_path_text(const std::string& path) {
  if (path_holds_nul(path)) return err(std::string(kPathHoldsNulText));
  return {};
}
inline Status<> check_path_text(const std::filesystem::path& path) { return check_path_text(path.native()); }

}  // namespace pelmora
